// The folders of db/v2 are stages: each includes only the stages below it, and the
// rest of the program reaches the format layer through the store's header and the
// rescue header alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the bytes on disk up to SQL; rescue reads what the stages below it give, the
// store runs everything.
const std::vector<std::string> kStages = {"pages", "records", "btree", "image", "sql", "translate", "rescue", "store"};

fs::path SourceRoot()
{
    return fs::path(TABULON_FIXTURES_DIR).parent_path().parent_path();
}

// Each include of db/v2 in a source file: the line and the path after db/v2/.
std::vector<std::pair<int, std::string>> FormatLayerIncludes(const fs::path& file)
{
    static const std::regex kInclude("^\\s*#\\s*include\\s+\"db/v2/([^\"]+)\"");
    std::vector<std::pair<int, std::string>> includes;
    std::ifstream in(file);
    std::string line;
    std::smatch match;
    for (int number = 1; std::getline(in, line); ++number)
        if (std::regex_search(line, match, kInclude))
            includes.emplace_back(number, match[1].str());
    return includes;
}

bool IsSource(const fs::path& file)
{
    return file.extension() == ".h" || file.extension() == ".cpp";
}

TEST(V2Layers, EachStageIncludesOnlyTheStagesBelowIt)
{
    std::string upward;
    for (size_t stage = 0; stage < kStages.size(); ++stage)
        for (const auto& entry : fs::directory_iterator(SourceRoot() / "db/v2" / kStages[stage])) {
            if (!IsSource(entry.path()))
                continue;
            for (const auto& [line, included] : FormatLayerIncludes(entry.path())) {
                const std::string folder = included.substr(0, included.find('/'));
                const auto at = std::find(kStages.begin(), kStages.end(), folder);
                if (at == kStages.end() || size_t(at - kStages.begin()) > stage)
                    upward += kStages[stage] + "/" + entry.path().filename().string() + ":" + std::to_string(line)
                        + " includes " + included + "\n";
            }
        }
    EXPECT_EQ("", upward);
}

TEST(V2Layers, TheProgramIncludesOnlyTheStoreAndTheRescueHeaders)
{
    std::string others;
    for (const char* folder : {"app", "cli", "db", "grid", "schema", "sql"})
        for (const auto& entry : fs::recursive_directory_iterator(SourceRoot() / folder)) {
            const std::string path = entry.path().lexically_relative(SourceRoot()).string();
            if (!IsSource(entry.path()) || path.compare(0, 6, "db/v2/") == 0)
                continue;
            for (const auto& [line, included] : FormatLayerIncludes(entry.path()))
                if (included != "store/store.h" && included != "rescue/rescue.h")
                    others += path + ":" + std::to_string(line) + " includes db/v2/" + included + "\n";
        }
    EXPECT_EQ("", others);
}

} // namespace
