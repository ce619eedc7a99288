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

// A file without write permission is not replaced (the folder's permission
// would let the rename do it): refused with nothing written, whoever runs it.
TEST_F(AtomicFile, AReadOnlyFileIsRefusedAndLeftAsItIs) {
    for (int mode : {0444, 0400, 0555}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        unlink(Target().c_str());
        testutil::WriteFile(Target(), kOld);
        ASSERT_EQ(chmod(Target().c_str(), static_cast<mode_t>(mode)), 0);
        struct stat before {};
        ASSERT_EQ(stat(Target().c_str(), &before), 0);
        std::string error;
        EXPECT_FALSE(atomicfile::WriteFileAtomically(Target(), kNew, error));
        EXPECT_EQ(error, Target() + " is read-only");
        EXPECT_EQ(testutil::ReadFile(Target()), kOld);
        EXPECT_EQ(Mode(Target()), mode);
        struct stat after {};
        ASSERT_EQ(stat(Target().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_FALSE(testutil::FileExists(Temp()));
    }
}

// A symbolic link is written through: the file it leads to gets the new
// content (its temp beside it, its mode kept), and the link stays a link.
TEST_F(AtomicFile, ALinkIsWrittenThroughToItsFile) {
    ASSERT_EQ(mkdir(Path("data").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string linkText;   // what folio.dat points to
        std::string file;       // the file that must get the content
    };
    const Case cases[] = {
        {"absolute link into another folder", Path("data/real.dat"), Path("data/real.dat")},
        {"relative link", "data/real.dat", Path("data/real.dat")},
        {"link to a link", "middle.lnk", Path("data/real.dat")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        unlink(Target().c_str());
        unlink(Path("middle.lnk").c_str());
        testutil::WriteFile(Path("data/real.dat"), kOld);
        ASSERT_EQ(chmod(Path("data/real.dat").c_str(), 0600), 0);
        ASSERT_EQ(symlink("data/real.dat", Path("middle.lnk").c_str()), 0);
        ASSERT_EQ(symlink(k.linkText.c_str(), Target().c_str()), 0);
        std::string error;
        ASSERT_TRUE(atomicfile::WriteFileAtomically(Target(), kNew, error)) << error;
        struct stat st {};
        ASSERT_EQ(lstat(Target().c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
        EXPECT_EQ(testutil::ReadFile(k.file), kNew);
        EXPECT_EQ(Mode(k.file), 0600);
        EXPECT_FALSE(testutil::FileExists(Temp()));
        EXPECT_FALSE(testutil::FileExists(Path("data/real.dat.tmp")));
    }

    // A link to a read-only file is refused like the file; a link to nothing
    // is refused and stays as it was.
    ASSERT_EQ(chmod(Path("data/real.dat").c_str(), 0444), 0);
    std::string error;
    EXPECT_FALSE(atomicfile::WriteFileAtomically(Target(), "x", error));
    EXPECT_EQ(error, Target() + " is read-only");
    EXPECT_EQ(testutil::ReadFile(Path("data/real.dat")), kNew);
    unlink(Target().c_str());
    ASSERT_EQ(symlink("data/missing.dat", Target().c_str()), 0);
    EXPECT_FALSE(atomicfile::WriteFileAtomically(Target(), "x", error));
    EXPECT_NE(error.find("cannot follow the link"), std::string::npos) << error;
    struct stat st {};
    ASSERT_EQ(lstat(Target().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(testutil::FileExists(Path("data/missing.dat")));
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
