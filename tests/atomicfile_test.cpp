// Whole-file replacement beside and rename: the content and permissions of
// the new file, the order of the steps, a failure at each step and a kill at
// each step, which must all leave the old file or the new one, whole.
#include "common/atomicfile.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

using atomicfile::Step;

const std::string kOld = "3\r\n\"OLD\",\"01/01/90\",1,2,3,4,5\r\n";
// Bigger than one write of many systems' pipes and caches, so that a kill
// test does not only see tiny files.
const std::string kNew = "2\r\n" + std::string(200000, 'n') + "\r\n";

class AtomicFile : public testutil::ScratchDir {
protected:
    void TearDown() override {
        atomicfile::SetStepHook(nullptr);
        ScratchDir::TearDown();
    }
    std::string Target() const { return Path("folio.dat"); }
    std::string Temp() const { return Path("folio.dat.tmp"); }
    int Mode(const std::string& path) const {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return static_cast<int>(st.st_mode & 07777);
    }
};

TEST_F(AtomicFile, ReplacesTheContentAndKeepsThePermissions) {
    testutil::WriteFile(Target(), kOld);
    ASSERT_EQ(chmod(Target().c_str(), 0640), 0);
    std::string error = "stale";
    ASSERT_TRUE(atomicfile::WriteFileAtomically(Target(), kNew, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(testutil::ReadFile(Target()), kNew);
    EXPECT_EQ(Mode(Target()), 0640);
    EXPECT_FALSE(testutil::FileExists(Temp()));
}

TEST_F(AtomicFile, CreatesAMissingFileWithTheUsualPermissions) {
    const mode_t old = umask(022);
    std::string error;
    const bool ok = atomicfile::WriteFileAtomically(Target(), "0\r\n", error);
    umask(old);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(testutil::ReadFile(Target()), "0\r\n");
    EXPECT_EQ(Mode(Target()), 0644);
}

TEST_F(AtomicFile, StepsRunInOrder) {
    testutil::WriteFile(Target(), kOld);
    std::vector<Step> seen;
    atomicfile::SetStepHook([&](Step s) {
        seen.push_back(s);
        return 0;
    });
    std::string error;
    ASSERT_TRUE(atomicfile::WriteFileAtomically(Target(), kNew, error)) << error;
    const std::vector<Step> want = {Step::Create, Step::Write, Step::Chmod, Step::SyncFile,
                                    Step::Close,  Step::Rename, Step::SyncDir};
    EXPECT_EQ(seen, want);
}

// A failure at each step: before the rename the old file stays and the temp
// goes; the directory sync comes after the rename and is not a failure.
TEST_F(AtomicFile, AFailingStepLeavesTheOldFileAndNoTemp) {
    struct Case {
        Step step;
        int err;
        const char* inError;
    };
    const Case cases[] = {
        {Step::Create, EACCES, "cannot create"},
        {Step::Write, ENOSPC, "No space left on device"},
        {Step::Chmod, EPERM, "permissions"},
        {Step::SyncFile, EIO, "cannot sync"},
        {Step::Close, EIO, "cannot close"},
        {Step::Rename, EXDEV, "cannot rename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(atomicfile::StepName(c.step));
        testutil::WriteFile(Target(), kOld);
        atomicfile::SetStepHook([&](Step s) { return s == c.step ? c.err : 0; });
        std::string error;
        EXPECT_FALSE(atomicfile::WriteFileAtomically(Target(), kNew, error));
        EXPECT_NE(error.find(c.inError), std::string::npos) << error;
        EXPECT_EQ(testutil::ReadFile(Target()), kOld);
        EXPECT_FALSE(testutil::FileExists(Temp()));
    }
    atomicfile::SetStepHook([](Step s) { return s == Step::SyncDir ? EIO : 0; });
    std::string error;
    EXPECT_TRUE(atomicfile::WriteFileAtomically(Target(), kNew, error));
    EXPECT_EQ(testutil::ReadFile(Target()), kNew);
}

TEST_F(AtomicFile, AFailureWithNoOldFileLeavesNoFile) {
    atomicfile::SetStepHook([](Step s) { return s == Step::Write ? ENOSPC : 0; });
    std::string error;
    EXPECT_FALSE(atomicfile::WriteFileAtomically(Target(), kNew, error));
    EXPECT_FALSE(testutil::FileExists(Target()));
    EXPECT_FALSE(testutil::FileExists(Temp()));
}

TEST_F(AtomicFile, RealFailuresAreReported) {
    std::string error;
    EXPECT_FALSE(atomicfile::WriteFileAtomically(Path("no-such-dir/folio.dat"), kNew, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // A directory under the name cannot be replaced by a file.
    ASSERT_EQ(mkdir(Target().c_str(), 0755), 0);
    EXPECT_FALSE(atomicfile::WriteFileAtomically(Target(), kNew, error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    EXPECT_FALSE(testutil::FileExists(Temp()));
}

// A temp left by a run that was stopped is replaced, and a link planted under
// its name is not followed.
TEST_F(AtomicFile, LeftoverTempIsNotFollowed) {
    testutil::WriteFile(Target(), kOld);
    testutil::WriteFile(Path("other.txt"), "other");
    ASSERT_EQ(symlink(Path("other.txt").c_str(), Temp().c_str()), 0);
    std::string error;
    ASSERT_TRUE(atomicfile::WriteFileAtomically(Target(), kNew, error)) << error;
    EXPECT_EQ(testutil::ReadFile(Target()), kNew);
    EXPECT_EQ(testutil::ReadFile(Path("other.txt")), "other");
}

// A kill just before each step, in a child process: the file under the name
// is the old one up to the rename and the new one from then on; the next
// write succeeds whatever was left.
TEST_F(AtomicFile, AKillAtEachStepLeavesTheOldOrTheNewFile) {
    const Step steps[] = {Step::Create, Step::Write,  Step::Chmod,  Step::SyncFile,
                          Step::Close,  Step::Rename, Step::SyncDir};
    for (Step at : steps) {
        SCOPED_TRACE(atomicfile::StepName(at));
        testutil::WriteFile(Target(), kOld);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            atomicfile::SetStepHook([at](Step s) {
                if (s == at) raise(SIGKILL);
                return 0;
            });
            std::string error;
            atomicfile::WriteFileAtomically(Target(), kNew, error);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not stopped";
        const bool renamed = at == Step::SyncDir;
        EXPECT_EQ(testutil::ReadFile(Target()), renamed ? kNew : kOld);

        std::string error;
        ASSERT_TRUE(atomicfile::WriteFileAtomically(Target(), "after", error)) << error;
        EXPECT_EQ(testutil::ReadFile(Target()), "after");
        EXPECT_FALSE(testutil::FileExists(Temp()));
    }
}

}  // namespace
