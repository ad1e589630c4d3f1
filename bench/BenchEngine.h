#pragma once
// The engine facade over a content folder written for a benchmark run, and the
// parameters list such a folder holds. Benchmark thread.

#include "engine/host/EngineVst.h"

#include <string>
#include <utility>

class BenchEngine : public EngineVst {
public:
    BenchEngine(Vudarar::PluginDescription* description, Vudarar::ParametersDescription* parameters,
                std::string contentPath)
        : EngineVst(nullptr, description, parameters), contentPath(std::move(contentPath))
    {
    }
    std::string getDataFilePath() override { return contentPath; }

private:
    std::string contentPath;
};

// "parameters.json" text of `count` parameters of the instrument's own values.
inline std::string benchParametersJson(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + R"({"id":"p)" + std::to_string(i) + R"(","m":{"t":"@VorInstrument","p":)"
            + std::to_string(i % 3) + "}}";
    return R"({"p":[)" + list + "]}";
}
