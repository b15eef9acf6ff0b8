/*
 * Holds the fixed catalogue of model services and the lookups into it. The catalogue is built
 * once, on first use, into a function-local static. So the pointers findProvider returns stay
 * valid for the rest of the program, and those findModel returns stay valid while their Provider
 * lives.
 */
#include "providers.h"

#include "host/providerhosts.h"

namespace {

Provider makeProvider(const char* id, const char* name, const char* nameEn, const char* path,
                      const char* keyUrl, QList<ProviderModel> models)
{
    const QString providerId = QString::fromUtf8(id);
    return Provider{providerId,
                    QString::fromUtf8(name),
                    QString::fromUtf8(nameEn),
                    QStringLiteral("https://") + providerHost(providerId) + QString::fromUtf8(path),
                    QString::fromUtf8(keyUrl),
                    std::move(models)};
}

// Each model is written as {id, display name} and becomes a ProviderModel. The order of the
// entries is the display order.
QList<Provider> buildCatalogue()
{
    return {
        makeProvider("sensenova", "商汤日日新", "SenseNova", "/v1", "https://platform.sensenova.cn/console",
                     {{"sensenova-6.8-flash-lite", "SenseNova 6.8 Flash Lite"},
                      {"deepseek-v4-pro", "DeepSeek V4 Pro（商汤聚合）"},
                      {"deepseek-v4.1-flash", "DeepSeek V4.1 Flash（商汤聚合）"},
                      {"deepseek-v4-flash", "DeepSeek V4 Flash（商汤聚合）"},
                      {"glm-5.2", "GLM-5.2（商汤聚合）"},
                      {"kimi-k3", "Kimi K3（商汤聚合）"}}),
        makeProvider(
            "deepseek", "深度求索", "DeepSeek", "/v1", "https://platform.deepseek.com/api_keys",
            {{"deepseek-chat", "DeepSeek Chat (V3)"}, {"deepseek-reasoner", "DeepSeek Reasoner (R1)"}}),
        makeProvider("qwen", "通义千问", "Qwen · 阿里云", "/compatible-mode/v1",
                     "https://bailian.console.aliyun.com/?tab=model#/api-key",
                     {{"qwen-max", "Qwen Max"}, {"qwen-plus", "Qwen Plus"}, {"qwen-turbo", "Qwen Turbo"}}),
        makeProvider(
            "glm", "智谱 GLM", "Zhipu AI", "/api/paas/v4", "https://bigmodel.cn/usercenter/proj-mgmt/apikeys",
            {{"glm-4-plus", "GLM-4 Plus"}, {"glm-4-air", "GLM-4 Air"}, {"glm-4-flash", "GLM-4 Flash"}}),
        makeProvider("kimi", "月之暗面 Kimi", "Moonshot", "/v1",
                     "https://platform.moonshot.cn/console/api-keys",
                     {{"kimi-k2-turbo-preview", "Kimi K2 Turbo"},
                      {"moonshot-v1-32k", "Moonshot v1 32K"},
                      {"moonshot-v1-128k", "Moonshot v1 128K"}}),
        makeProvider("ernie", "百度文心", "Ernie · 千帆", "/v2",
                     "https://console.bce.baidu.com/iam/#/iam/apikey/list",
                     {{"ernie-4.0-8k", "ERNIE 4.0"},
                      {"ernie-3.5-8k", "ERNIE 3.5"},
                      {"ernie-speed-128k", "ERNIE Speed 128K"}}),
        makeProvider(
            "spark", "讯飞星火", "Spark · iFlytek", "/v1", "https://console.xfyun.cn/services/bm35",
            {{"4.0Ultra", "Spark 4.0 Ultra"}, {"generalv3.5", "Spark V3.5"}, {"generalv3", "Spark V3"}}),
        makeProvider("minimax", "MiniMax", "MiniMax", "/v1",
                     "https://platform.minimaxi.com/user-center/basic-information/interface-key",
                     {{"MiniMax-Text-01", "MiniMax Text 01"}, {"abab6.5s-chat", "ABAB 6.5s"}}),
        makeProvider("doubao", "豆包", "Doubao · 火山方舟", "/api/v3",
                     "https://console.volcengine.com/ark/region:ark+cn-beijing/apiKey",
                     {{"doubao-1-5-pro-32k-250115", "Doubao 1.5 Pro 32K"},
                      {"doubao-1-5-lite-32k-250115", "Doubao 1.5 Lite 32K"}}),
    };
}

} // namespace

// Linear search: returns the first model with that id, or nullptr when none matches.
const ProviderModel* Provider::findModel(const QString& modelId) const
{
    for (const auto& m : models)
        if (m.id == modelId)
            return &m;
    return nullptr;
}

const QList<Provider>& providerCatalogue()
{
    // Initialised on the first call only, which C++ static initialisation makes thread-safe. Every
    // later call returns the same list.
    static const QList<Provider> catalogue = buildCatalogue();
    return catalogue;
}

const Provider* findProvider(const QString& id)
{
    // Returns the address of the entry inside the static catalogue, not of a copy, so it stays
    // valid for the rest of the program.
    for (const auto& p : providerCatalogue())
        if (p.id == id)
            return &p;
    return nullptr;
}
