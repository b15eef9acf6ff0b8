/*
 * Defines the fixed catalogue of built-in writing skills and the lookups into it. buildCatalogue
 * fills the list once through makeSkill, and skillCatalogue keeps it in a function-local static.
 * findSkill and joinSkillPrompts read from that list by id.
 */
#include "skills.h"

namespace {

// Converts the UTF-8 texts to QString and gives every skill the same fixed author.
Skill makeSkill(const char* id, const char* name, const char* nameEn, const char* category,
                const char* description, const char* usage, const char* prompt)
{
    return Skill{QString::fromUtf8(id),     QString::fromUtf8(name),     QString::fromUtf8(nameEn),
                 QStringLiteral("Zentora"), QString::fromUtf8(category), QString::fromUtf8(description),
                 QString::fromUtf8(usage),  QString::fromUtf8(prompt)};
}

// The texts stay on one line each, as the author reads them.
// clang-format off
QList<Skill> buildCatalogue()
{
    // Each entry holds, in order: id, name, English name, category, description, usage, then the
    // prompt text that goes to the model.
    return {
        makeSkill("continue-writing", "续写助手", "Continue Writing", "写作",
                  "根据当前章节结尾自然续写，保持文风、人称与节奏一致。",
                  "选中或打开某一章节后，让 AI「续写」即可。技能会约束模型沿用已有叙事视角、句式长度与情节伏笔，避免风格漂移。",
                  "【技能：续写助手】续写时：1) 严格沿用当前文本的人称、时态与语言风格；2) 承接最近一段的情绪与节奏，不要突兀转场；3) 主动回收前文伏笔，不新增与主线冲突的设定；4) 每次续写以自然段收尾，不写总结句。"),
        makeSkill("polish", "文笔润色", "Prose Polish", "润色",
                  "在保留原意与风格的前提下打磨用词、节奏与画面感。",
                  "让 AI「润色」某段或某章时启用。技能强调少用形容词堆砌、消灭口水词、增强动词与感官细节。",
                  "【技能：文笔润色】润色时：1) 保持原意、人物口吻与情节不变，只做语言层面优化；2) 删减重复与口水词，优先强化动词与感官细节，克制形容词副词堆砌；3) 调整句子长短节奏，避免单调；4) 输出仍是纯净正文，不添加解释或批注。"),
        makeSkill("character", "人设塑造", "Character Builder", "设定",
                  "生成结构化人物卡：外貌、性格、动机、缺陷、成长弧线与口头禅。",
                  "需要新建或补全人物设定时启用，产出可直接写入 人设/ 目录的 Markdown 卡片。",
                  "【技能：人设塑造】设计人物时输出结构化人物卡，含：基本信息、外貌特征、性格（含核心缺陷）、欲望与动机、背景故事、成长弧线、口头禅/语言习惯、与其他人物关系。用简洁 Markdown，条目清晰，可直接存入 人设 文件夹。"),
        makeSkill("outline", "大纲规划", "Story Outliner", "设定",
                  "把创意拆成分卷/分章大纲，标注冲突、转折与字数目标。",
                  "规划新书或下一卷时启用，产出层级化大纲并建议每章节字数。",
                  "【技能：大纲规划】制定大纲时：1) 采用 卷 → 章 层级，每章给一句话梗概 + 核心冲突 + 转折/钩子；2) 标注建议字数与在整体节奏中的作用（铺垫/升温/高潮/收束）；3) 保持与既有人设、设定一致，冲突要服务主线。"),
        makeSkill("dialogue", "对话打磨", "Dialogue Craft", "润色",
                  "让对白更符合人物身份、推动情节、潜台词丰富。",
                  "改写或创作人物对话时启用，减少说明性台词，增强个性与张力。",
                  "【技能：对话打磨】处理对白时：1) 每句台词要符合说话人身份、性格与当下情绪；2) 用潜台词替代直白说明，避免角色互相交代已知信息；3) 对话中穿插动作/神态替代部分「他说」；4) 保持不同角色语言风格可区分。"),
        makeSkill("consistency", "设定一致性检查", "Continuity Check", "工具",
                  "通读工作区，找出人名、时间线、设定的前后矛盾。",
                  "写完若干章后启用，让 AI 用 read_file / search_files 通读并列出潜在矛盾点。",
                  "【技能：设定一致性检查】收到检查请求时：1) 先用 list_files / read_file / search_files 通读相关章节与人设；2) 找出人名/称谓、时间线、地点、能力设定、道具等的矛盾；3) 以「位置 → 问题 → 建议」列表输出，不要改动正文除非用户要求。"),
    };
}
// clang-format on

} // namespace

const QList<Skill>& skillCatalogue()
{
    // Built on the first call only, so the pointers findSkill returns point into this list and
    // stay valid.
    static const QList<Skill> catalogue = buildCatalogue();
    return catalogue;
}

const Skill* findSkill(const QString& id)
{
    // Linear search by id: returns the first match, or nullptr when none matches.
    for (const Skill& skill : skillCatalogue())
        if (skill.id == id)
            return &skill;
    return nullptr;
}

// Example: enabled ["polish", "unknown", "outline"] gives the polish prompt, a blank line, then
// the outline prompt. An id listed twice adds its prompt twice, and an empty list gives an empty
// string.
QString joinSkillPrompts(const QStringList& enabled)
{
    QStringList prompts;
    for (const QString& id : enabled) {
        const Skill* skill = findSkill(id);
        if (skill && !skill->prompt.isEmpty())
            prompts.append(skill->prompt);
    }
    return prompts.join(QStringLiteral("\n\n"));
}
