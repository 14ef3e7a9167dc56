// LOREFIX.COM in DOSBox: every case of the shared table in one DOSBox start,
// each case in a folder of its own. Each must write the same bytes and end
// with the same exit code as the host program writing to a file.
#include <gtest/gtest.h>

#include <map>

#include "cases.h"
#include "dosbox.h"
#include "support.h"
#include "whole_suite_skip.h"

namespace {

using namespace support;

const std::string Com = LOREFIX_COM;
const std::string Program = LOREFIX_BINARY;

std::vector<cases::Case> DosCases() {
    std::vector<cases::Case> dos;
    for (const cases::Case& c : cases::All())
        if (c.where & cases::Dos) dos.push_back(c);
    return dos;
}

struct DosResult {
    bool ran = false;
    std::string output;
    int exitCode = -1;
    std::string target;
    std::vector<std::string> names;
};

class DosBatch : public ::testing::TestWithParam<cases::Case> {
protected:
    static void SetUpTestSuite() {
        if (dosbox::Binary.empty()) return;
        folder_ = new Folder;
        fs::copy_file(Com, *folder_ / "LOREFIX.COM");
        std::string run;
        for (const cases::Case& c : DosCases()) {
            fs::create_directory(*folder_ / c.name);
            if (c.fixture.present)
                WriteFile(*folder_ / c.name / c.fixtureName, cases::FixtureBytes(c.fixture));
            run += "CD \\" + c.name + "\n";
            run += "C:\\LOREFIX.COM " + c.commandLine + (c.outputToNull ? " > NUL" : " > OUT.TXT") +
                   "\n";
            run += "CALL C:\\EL.BAT\n";
        }
        dosbox_ = new RunResult(dosbox::Run(*folder_, run));
    }

    static void TearDownTestSuite() {
        delete folder_;
        delete dosbox_;
        folder_ = nullptr;
        dosbox_ = nullptr;
    }

    static DosResult ResultOf(const cases::Case& c) {
        DosResult r;
        const fs::path dir = *folder_ / c.name;
        r.exitCode = dosbox::ErrorLevel(dir);
        r.ran = r.exitCode >= 0;
        r.output = ReadFile(dir / "OUT.TXT");
        if (c.fixture.present) r.target = ReadFile(dir / c.fixtureName);
        for (const auto& entry : fs::directory_iterator(dir))
            r.names.push_back(entry.path().filename().string());
        std::sort(r.names.begin(), r.names.end());
        return r;
    }

    static Folder* folder_;
    static RunResult* dosbox_;
};

Folder* DosBatch::folder_ = nullptr;
RunResult* DosBatch::dosbox_ = nullptr;

TEST_P(DosBatch, AgreesWithTheTableAndTheHost) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    ASSERT_EQ(dosbox_->exitCode, 0) << dosbox_->errors;
    const cases::Case& c = GetParam();
    DosResult dos = ResultOf(c);
    ASSERT_TRUE(dos.ran) << "the case did not run";

    // The host program on the same case, writing to a file.
    Folder host;
    if (c.fixture.present) WriteFile(host / c.fixtureName, cases::FixtureBytes(c.fixture));
    std::vector<std::string> argv = {Program};
    for (const std::string& w : cases::ShellWords(c.commandLine)) argv.push_back(w);
    RunOptions options;
    options.cwd = host.path();
    RunResult onHost = RunProgram(argv, options);

    EXPECT_EQ(dos.exitCode, c.exitCode);
    EXPECT_EQ(dos.exitCode, onHost.exitCode);
    if (!c.outputToNull) {
        EXPECT_EQ(dos.output, c.dosOutput.empty() ? c.output : c.dosOutput);
        if (c.dosOutput.empty()) {
            EXPECT_EQ(dos.output, onHost.output);
        }
    }
    std::vector<std::string> names = {"EL.TXT"};
    if (!c.outputToNull) names.push_back("OUT.TXT");
    if (c.fixture.present) {
        const std::string expected = c.patched ? cases::PatchedBytes(c.fixture, c.start, c.end)
                                               : cases::FixtureBytes(c.fixture);
        EXPECT_EQ(dos.target, expected);
        EXPECT_EQ(dos.target, ReadFile(host / c.fixtureName));
        names.push_back(c.fixtureName);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dos.names, names);
}

INSTANTIATE_TEST_SUITE_P(Table, DosBatch, ::testing::ValuesIn(DosCases()),
                         [](const auto& info) { return info.param.name; });

TEST(DosProgram, FitsItsBudget) { EXPECT_LE(fs::file_size(Com), 4096u); }

}  // namespace
