// Golden test of zoka-tape: each case runs one command line on the inputs in
// inputs/ and compares what zoka-tape printed on standard output and standard
// error, its exit status and the bytes of the files it wrote with what was
// recorded in expected/<id>/ (stdout, stderr, result).
//
// The cases are the lines of cases.txt:
//   id | zoka-tape arguments | files the command writes | steps run before it
// Each case runs in a fresh folder holding a copy of inputs/, which is its
// current folder; arguments are taken as they are, separated by spaces. The
// files column lists paths in that folder (a trailing / for a folder); each
// is recorded with its size and SHA-256, or as absent. Any other file that
// the command creates, changes or removes there fails the case. The steps
// before it, separated by ';', are `zoka-tape ARGUMENTS` (which must end with
// status 0) or `stereo16 IN.wav OUT.wav`, which rewrites an 8-bit mono
// recording as 16-bit stereo at the same rate.
//
// zoka-tape's temporary folder is made under XDG_RUNTIME_DIR, which each case
// points at a folder of its own; whatever is left there afterwards (a kept
// tape) is recorded too. In the recorded text the case's folder reads $WORK
// and a temporary folder (…/zoka/run-XXXXXX/) reads $TEMP/.
//
// To record again, after a change of zoka-tape's behaviour that is meant:
//   ZOKA_GOLDEN_RECORD=1 build/tests/golden/zoka_golden_tests
// writes expected/ in the source tree from the binary under test instead of
// comparing; review the difference before committing it. A new case is
// recorded the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "golden/sha256.h"
#include "support/run_command.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka::test {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = ZOKA_GOLDEN_DIR;

struct GoldenCase {
    std::string Id;
    std::vector<std::string> Arguments;
    std::vector<std::string> Files;
    std::vector<std::vector<std::string>> Before;
};

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(Trim(part));
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// The cases of cases.txt; a line that does not read as one becomes a case
// with an empty id, which the table test reports.
std::vector<GoldenCase> LoadCases() {
    std::vector<GoldenCase> cases;
    std::ifstream in(kGoldenDir / "cases.txt");
    for (std::string line; std::getline(in, line);) {
        if (Trim(line).empty() || Trim(line)[0] == '#') continue;
        const std::vector<std::string> fields = SplitOn(line, '|');
        GoldenCase golden;
        if (fields.size() == 3 || fields.size() == 4) {
            golden.Id = fields[0];
            golden.Arguments = Words(fields[1]);
            golden.Files = Words(fields[2]);
            if (fields.size() == 4) {
                for (const std::string& step : SplitOn(fields[3], ';')) golden.Before.push_back(Words(step));
            }
        }
        cases.push_back(std::move(golden));
    }
    return cases;
}

bool Recording() {
    const char* value = std::getenv("ZOKA_GOLDEN_RECORD");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string ReadText(const fs::path& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const fs::path& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A file's size and SHA-256, a folder as such, or absent.
std::string Describe(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return "directory";
    if (!fs::exists(path, error)) return "absent";
    const Bytes bytes = ReadFile(path);
    return std::to_string(bytes.size()) + " sha256:" + Sha256Hex(bytes);
}

// Every folder and file under `root`, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries[entry.path().lexically_relative(root).generic_string()] = Describe(entry.path());
    }
    return entries;
}

// The 8-bit mono PCM recording `in` as 16-bit stereo at the same rate: the
// left channel at full level, the right one at half.
bool WriteStereo16(const fs::path& in, const fs::path& out) {
    const Bytes file = ReadFile(in);
    auto read16 = [&](std::size_t at) { return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8); };
    auto read32 = [&](std::size_t at) { return static_cast<std::uint32_t>(read16(at) | read16(at + 2) << 16); };
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0) return false;
    std::uint32_t rate = 0;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = read32(at + 4);
        if (at + 8 + size > file.size()) return false;
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
            if (size < 16 || read16(at + 8) != 1 || read16(at + 10) != 1 || read16(at + 22) != 8) return false;
            rate = read32(at + 12);
        } else if (std::memcmp(file.data() + at, "data", 4) == 0 && rate != 0) {
            Bytes samples;
            for (std::size_t i = 0; i < size; ++i) {
                const int level = (file[at + 8 + i] - 128) * 256;
                for (const int value : {level, level / 2}) {
                    samples.push_back(static_cast<std::uint8_t>(value & 0xFF));
                    samples.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
                }
            }
            WriteFile(out, WaveFile(samples, 2, rate, 16));
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {
protected:
    TempTree tree;
    fs::path work;
    fs::path runtime;

    void SetUp() override {
        fs::create_directories(tree / "work");
        fs::create_directories(tree / "runtime");
        // As the tool will see them, links resolved.
        work = fs::canonical(tree / "work");
        runtime = fs::canonical(tree / "runtime");
        for (const auto& entry : fs::directory_iterator(kGoldenDir / "inputs")) {
            fs::copy(entry.path(), work / entry.path().filename(), fs::copy_options::recursive);
        }
    }

    CommandResult Tool(const std::vector<std::string>& arguments) {
        std::string command = "cd " + Quote(work.string()) + " && XDG_RUNTIME_DIR=" + Quote(runtime.string()) + " " +
                              Quote(ZOKA_TAPE_BINARY);
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        return ::zoka::test::Run(command, (tree / "stderr.txt").string());
    }

    std::string Err() const { return ReadText(tree / "stderr.txt"); }

    // The case's folder as $WORK, a temporary folder as $TEMP.
    std::string Normalise(std::string text) const {
        const std::string temp = (runtime / "zoka" / "run-").string();
        for (std::size_t at = 0; (at = text.find(temp, at)) != std::string::npos;) {
            const std::size_t end = text.find('/', at + temp.size());
            text.replace(at, end == std::string::npos ? text.size() - at : end - at, "$TEMP");
            at += 5;
        }
        return Replace(text, work.string(), "$WORK");
    }

    // What is left in the temporary area, beside the folder that holds the
    // temporary folders.
    std::string KeptTemporaryFiles() const {
        std::vector<std::string> lines;
        for (const auto& [path, description] : Snapshot(runtime)) {
            if (path == "zoka") continue;
            const std::string shown = Normalise((runtime / path).string()) + (description == "directory" ? "/" : "");
            lines.push_back("kept " + shown + (description == "directory" ? "" : " " + description) + "\n");
        }
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const std::string& line : lines) text += line;
        return text;
    }

    void Check(const fs::path& expectedFile, const std::string& actual, const std::string& what) {
        if (Recording()) {
            WriteText(expectedFile, actual);
            return;
        }
        ASSERT_TRUE(fs::exists(expectedFile))
            << GetParam().Id << " has no recorded " << what << "; record it with ZOKA_GOLDEN_RECORD=1";
        EXPECT_EQ(ReadText(expectedFile), actual) << what << " of zoka-tape " << GetParam().Id;
    }
};

TEST_P(GoldenTest, MatchesRecording) {
    const GoldenCase& golden = GetParam();
    for (const std::vector<std::string>& step : golden.Before) {
        ASSERT_FALSE(step.empty()) << "empty step before " << golden.Id;
        if (step[0] == "zoka-tape") {
            const CommandResult before = Tool(std::vector<std::string>(step.begin() + 1, step.end()));
            ASSERT_EQ(before.Status, 0) << "step before " << golden.Id << " failed: " << Err();
        } else if (step[0] == "stereo16" && step.size() == 3) {
            ASSERT_TRUE(WriteStereo16(work / step[1], work / step[2])) << step[1] << " is not 8-bit mono PCM";
        } else {
            FAIL() << "unknown step before " << golden.Id << ": " << step[0];
        }
    }

    const std::map<std::string, std::string> before = Snapshot(work);
    const CommandResult run = Tool(golden.Arguments);
    const std::map<std::string, std::string> after = Snapshot(work);

    std::string result = "status " + std::to_string(run.Status) + "\n";
    std::set<std::string> listed;
    for (const std::string& file : golden.Files) {
        result += "file " + file + " " + Describe(work / file) + "\n";
        listed.insert(fs::path(file).lexically_normal().generic_string());
    }
    result += KeptTemporaryFiles();

    // Whatever the command touched must be listed, or lie on the way to a listed file.
    std::set<std::string> touched;
    for (const auto& [path, description] : after) {
        const auto old = before.find(path);
        if (old == before.end() || old->second != description) touched.insert(path);
    }
    for (const auto& [path, description] : before) {
        if (!after.contains(path)) touched.insert(path);
    }
    for (const std::string& path : touched) {
        const bool covered = std::any_of(listed.begin(), listed.end(), [&](const std::string& file) {
            const std::string name = file.back() == '/' ? file.substr(0, file.size() - 1) : file;
            return name == path || name.starts_with(path + "/");
        });
        EXPECT_TRUE(covered) << "zoka-tape " << golden.Id << " touched " << path << ", which the case does not list";
    }

    const fs::path expected = kGoldenDir / "expected" / golden.Id;
    if (Recording()) fs::create_directories(expected);
    Check(expected / "stdout", Normalise(run.Out), "standard output");
    Check(expected / "stderr", Normalise(Err()), "standard error");
    Check(expected / "result", result, "exit status and files");
}

std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string name = info.param.Id.empty() ? "unreadable_line_" + std::to_string(info.index) : info.param.Id;
    for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(LoadCases()), CaseName);

// The table reads as cases with ids of their own, and every recording
// belongs to one of them.
TEST(GoldenTable, CasesAndRecordingsMatch) {
    const std::vector<GoldenCase> cases = LoadCases();
    ASSERT_FALSE(cases.empty());
    std::set<std::string> ids;
    for (const GoldenCase& golden : cases) {
        EXPECT_FALSE(golden.Id.empty()) << "a line of cases.txt does not have 3 or 4 fields";
        EXPECT_TRUE(ids.insert(golden.Id).second) << "case " << golden.Id << " is listed twice";
    }
    if (Recording()) return;
    for (const auto& entry : fs::directory_iterator(kGoldenDir / "expected")) {
        EXPECT_TRUE(ids.contains(entry.path().filename().string()))
            << "expected/" << entry.path().filename().string() << " belongs to no case";
    }
}

}  // namespace
}  // namespace zoka::test
