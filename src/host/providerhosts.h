#pragma once

#include <QString>

#include <array>

// The hosts of the nine model services, in catalogue order. The HTTP allowlist
// and the provider catalogue both read this one table.
struct ProviderHost
{
    const char* id;
    const char* host;
};

inline constexpr std::array<ProviderHost, 9> providerHosts{{
    {"sensenova", "token.sensenova.cn"},
    {"deepseek", "api.deepseek.com"},
    {"qwen", "dashscope.aliyuncs.com"},
    {"glm", "open.bigmodel.cn"},
    {"kimi", "api.moonshot.cn"},
    {"ernie", "qianfan.baidubce.com"},
    {"spark", "spark-api-open.xf-yun.com"},
    {"minimax", "api.minimaxi.com"},
    {"doubao", "ark.cn-beijing.volces.com"},
}};

inline QString providerHost(const QString& id)
{
    for (const auto& p : providerHosts)
        if (id == QLatin1String(p.id))
            return QString::fromLatin1(p.host);
    return {};
}
