// Where the working files go, and the one-instance guard.
#include "app/app_paths.h"
#include "app/single_instance.h"
#include "app/working_files_lock.h"
#include "capture/savefile_writer.h"
#include "files/capture_file_commands.h"
#include "files/html_report.h"
#include "support/pcap_builder.h"

#include <pcap/pcap.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {
app::EnvironmentLookup environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](const char *name) -> const char * {
        auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(AppPaths, TempThenTmpThenAppdata)
{
    const TempDir a, b, c;
    chmod(a.c_str(), 0700), chmod(b.c_str(), 0700), chmod(c.c_str(), 0700);
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", a }, { "TMP", b }, { "APPDATA", c } })), a.path());
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TMP", b }, { "APPDATA", c } })), b.path());
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "APPDATA", c } })), c.path());
    const files::WorkingPaths paths = app::workingPaths("/opt/q/Brindle", environment({ { "TMP", b + "/" } }));
    EXPECT_EQ(paths.programDirectory, "/opt/q/");
    EXPECT_EQ(paths.workingCapturePath, b + "/pcapture.cap");
    EXPECT_EQ(paths.reportPath, b + "/pkttmp.html");
}

TEST(AppPaths, NoVariableGivesAPrivateUserDirectory)
{
    const TempDir runtime;
    const std::string dir = app::chooseTemporaryDirectory(environment({ { "XDG_RUNTIME_DIR", runtime } }));
    EXPECT_EQ(dir, runtime + "/brindle");
    EXPECT_EQ(modeOf(dir), 0700u);

    const TempDir home;
    const std::string cached = app::chooseTemporaryDirectory(environment({ { "HOME", home } }));
    EXPECT_EQ(cached, home + "/.cache/brindle");
    EXPECT_EQ(modeOf(cached), 0700u);
}

TEST(AppPaths, SharedDirectoryGetsAPrivateSubdirectory)
{
    const TempDir shared;
    chmod(shared.c_str(), 01777);
    const std::string own = shared + "/brindle-" + std::to_string(geteuid());
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", shared } })), own);
    EXPECT_EQ(modeOf(own), 0700u);

    // A link planted at the private name is refused, never followed.
    const TempDir other;
    const TempDir planted;
    chmod(planted.c_str(), 01777);
    const std::string link = planted + "/brindle-" + std::to_string(geteuid());
    ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
    const TempDir runtime;
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", planted }, { "XDG_RUNTIME_DIR", runtime } })),
              runtime + "/brindle");
}

// A TEMP (TMP, APPDATA) that does not exist is made private here, or passed over.
TEST(AppPaths, MissingTemporaryFolderIsMadePrivateOrPassedOver)
{
    const TempDir base, runtime;
    const std::string missing = base + "/made-here";
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", missing } })), missing);
    EXPECT_EQ(modeOf(missing), 0700u);
    struct stat st {};
    ASSERT_EQ(lstat(missing.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());

    // One that cannot be made goes to the private per-user folder.
    EXPECT_EQ(app::chooseTemporaryDirectory(
                  environment({ { "TMP", base + "/no/such/parent" }, { "XDG_RUNTIME_DIR", runtime } })),
        runtime + "/brindle");
}

TEST(WorkingFilesLock, HeldByOneInstanceAtATimeAndRemovedAtItsEnd)
{
    const TempDir dir;
    const std::string lock = dir + "/brindle.lock";
    {
        app::WorkingFilesLock first(lock);
        EXPECT_FALSE(first.heldElsewhere());
        app::WorkingFilesLock second(lock);
        EXPECT_TRUE(second.heldElsewhere());
    }
    struct stat st {};
    EXPECT_NE(lstat(lock.c_str(), &st), 0);
    app::WorkingFilesLock third(lock);
    EXPECT_FALSE(third.heldElsewhere());

    // A link planted at the name is neither followed nor taken for a holder.
    const TempDir other;
    const std::string target = other + "/victim";
    const std::string planted = other + "/brindle.lock";
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    app::WorkingFilesLock beside(planted);
    EXPECT_FALSE(beside.heldElsewhere());
    EXPECT_NE(lstat(target.c_str(), &st), 0);
    EXPECT_EQ(app::workingFilesLockPlace({ "/p/", "/t/pkttmp.html", "/t/pcapture.cap" }).shown, "/t/brindle.lock");
}

namespace {
constexpr uid_t kNobody = 65534;

bool exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool isEmptyFolder(const std::string &path)
{
    return std::filesystem::is_empty(path);
}

// A folder (or link) that the second real user owns.
void giveToNobody(const std::string &path)
{
    ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
}

// Runs what as the second real user, in a child; its exit status.
int asNobody(const std::function<int()> &what)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(100);
        _exit(what());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// Working folders another user could change the way to: none is used, the
// private per-user folder is, and nothing is made or written there.
TEST(AppPaths, FolderAnotherUserControlsIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make folders and links of another user";
    const TempDir base, runtime;
    const std::string privateFolder = runtime + "/brindle";
    const auto chosen = [&](const std::string &temp) {
        return app::chooseTemporaryDirectory(environment({ { "TEMP", temp }, { "XDG_RUNTIME_DIR", runtime } }));
    };

    // A link the other user owns, pointing at our own private folder.
    const std::string ours = base + "/ours";
    ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
    const std::string link = base + "/link";
    ASSERT_EQ(symlink(ours.c_str(), link.c_str()), 0);
    giveToNobody(link);
    EXPECT_EQ(chosen(link), privateFolder);
    EXPECT_EQ(chosen(link + "/"), privateFolder);
    EXPECT_TRUE(isEmptyFolder(ours));
    // The same link owned by us is ours to follow: the real folder is named.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    EXPECT_EQ(chosen(link), ours);

    // The other user's own folders, shared or not, and folders below them.
    for (const mode_t mode : { 0755, 0777, 01777 }) {
        const std::string theirs = base + "/theirs-" + std::to_string(mode);
        ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
        giveToNobody(theirs);
        ASSERT_EQ(chmod(theirs.c_str(), mode), 0);
        EXPECT_EQ(chosen(theirs), privateFolder) << std::oct << mode;
        EXPECT_EQ(chosen(theirs + "/below"), privateFolder) << std::oct << mode;
        EXPECT_TRUE(isEmptyFolder(theirs)) << std::oct << mode;
    }

    // A folder of ours inside a folder that others may write to, not sticky.
    const std::string open = base + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string inside = open + "/inside";
    ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
    EXPECT_EQ(chosen(inside), privateFolder);

    // Not a folder at all.
    const std::string file = base + "/file";
    testsupport::writeFile(file, {});
    EXPECT_EQ(chosen(file), privateFolder);
}

// In a sticky folder of root's (as /tmp), our private folder inside it is
// ours alone: the other user can neither rename it nor plant a link in it.
TEST(AppPaths, PrivateFolderInAStickyFolderResistsTheOtherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const TempDir shared;
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const files::WorkingPaths paths = app::workingPaths("/opt/q/Brindle", environment({ { "TEMP", shared } }));
    const std::string own = shared + "/brindle-0";
    ASSERT_EQ(paths.folder->path(), own);
    EXPECT_EQ(modeOf(own), 0700u);
    EXPECT_EQ(asNobody([&] {
                  const bool renamed = rename(own.c_str(), (shared + "/moved").c_str()) == 0;
                  const bool planted = symlink("/etc", (own + "/pcapture.cap").c_str()) == 0;
                  return renamed || planted ? 1 : 0;
              }),
              0);
    EXPECT_TRUE(exists(own));
}

// Once started, the working files go into the folder that was opened, however
// the way to it changes: renamed, with a link of the other user's in its place.
TEST(AppPaths, RenamedFolderAndPlantedLinkChangeNothingAfterStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link of another user";
    const TempDir base, elsewhere;
    const std::string folder = base + "/work";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const files::WorkingPaths paths = app::workingPaths("/opt/q/Brindle", environment({ { "TEMP", folder } }));
    ASSERT_EQ(paths.workingCapturePath, folder + "/pcapture.cap");

    // The other user's folder, open to all, and a link of theirs to it where ours was.
    const std::string victim = elsewhere + "/victim";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    giveToNobody(victim);
    ASSERT_EQ(chmod(victim.c_str(), 0777), 0);
    const std::string moved = base + "/moved";
    ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), folder.c_str()), 0);
    giveToNobody(folder);

    // Every writer of the working files: the lock, the capture, Load, the report.
    {
        app::WorkingFilesLock lock(app::workingFilesLockPlace(paths));
        EXPECT_FALSE(lock.heldElsewhere());
        EXPECT_TRUE(exists(moved + "/brindle.lock"));

        pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65535);
        int error = 0;
        auto writer = capture::SavefileWriter::open(dead, paths.workingCapture(), &error);
        ASSERT_TRUE(writer) << error;
        EXPECT_TRUE(writer->close());
        writer.reset();
        pcap_close(dead);
        EXPECT_TRUE(exists(moved + "/pcapture.cap"));

        const std::string saved = elsewhere + "/saved.cap";
        testsupport::writeFile(saved, testsupport::buildSavefile({ testsupport::TestPacket { testsupport::Bytes(60, 0x11) } }));
        EXPECT_TRUE(files::loadSavedCapture(saved, paths.workingCapture()).ok);
        EXPECT_EQ(testsupport::readFile(moved + "/pcapture.cap"), testsupport::readFile(saved));
        EXPECT_TRUE(files::saveWorkingCaptureAs(paths.workingCapture(), elsewhere + "/again.cap").ok);

        EXPECT_TRUE(files::WriteReportHead(paths.report()).ok);
        EXPECT_TRUE(exists(moved + "/pkttmp.html"));
        EXPECT_TRUE(isEmptyFolder(victim));
    }
    EXPECT_FALSE(exists(moved + "/brindle.lock"));
    files::deleteWorkingCapture(paths.workingCapture());
    EXPECT_FALSE(exists(moved + "/pcapture.cap"));
    EXPECT_TRUE(isEmptyFolder(victim));
}

// A relative TEMP becomes absolute once, at start: other programs get paths
// that name the same files wherever they run and never read as options.
TEST(AppPaths, RelativeTemporaryFolderBecomesAbsolute)
{
    const TempDir base;
    struct BackAtTheEnd
    {
        const std::filesystem::path folder = std::filesystem::current_path();
        ~BackAtTheEnd() { std::filesystem::current_path(folder); }
    } back;
    std::filesystem::current_path(base.path());
    const files::WorkingPaths paths = app::workingPaths("/opt/q/Brindle", environment({ { "TEMP", "-x dir" } }));
    const std::string real = std::filesystem::canonical(base.path());
    EXPECT_EQ(paths.workingCapturePath, real + "/-x dir/pcapture.cap");
    EXPECT_EQ(paths.reportPath, real + "/-x dir/pkttmp.html");
    EXPECT_EQ(modeOf(real + "/-x dir"), 0700u);
    const files::WorkingPaths dotted
        = app::workingPaths("/opt/q/Brindle", environment({ { "TMP", "./-x dir/../rel dir/" } }));
    EXPECT_EQ(dotted.reportPath, real + "/rel dir/pkttmp.html");
}

// The instance folder is the runtime folder only when it is ours and closed
// to everyone else; otherwise the private per-user folder.
TEST(SingleInstance, FolderIsAPrivateOneOfOurs)
{
    const TempDir runtime, home;
    const auto chosen = [&](const std::string &folder) {
        const auto open = app::openInstanceFolder(environment({ { "XDG_RUNTIME_DIR", folder }, { "HOME", home } }));
        return open ? open->path() : std::string();
    };
    EXPECT_EQ(chosen(runtime), runtime.path());
    ASSERT_EQ(chmod(runtime.c_str(), 0711), 0);
    EXPECT_EQ(chosen(runtime), runtime + "/brindle"); // the private folder inside it
    EXPECT_EQ(modeOf(runtime + "/brindle"), 0700u);
    EXPECT_EQ(chosen(""), home + "/.cache/brindle");
    EXPECT_EQ(chosen(runtime + "/missing"), home + "/.cache/brindle");
    if (geteuid() == 0) {
        const TempDir theirs;
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(chosen(theirs), home + "/.cache/brindle");
    }
}

namespace {
// A socket bound at path and closed again, as an instance that was killed leaves it.
void leaveStaleSocket(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
}

std::shared_ptr<const capture::WorkingFolder> instanceFolderAt(const std::string &path)
{
    return app::openInstanceFolder(environment({ { "XDG_RUNTIME_DIR", path } }));
}
} // namespace

TEST(SingleInstance, OneHolderPerFolderAndWhatAnEndedOneLeftIsReplaced)
{
    const TempDir runtime;
    const std::string socketPath = runtime + "/" + app::kInstanceSocketName;
    {
        app::SingleInstanceGuard first(instanceFolderAt(runtime));
        EXPECT_TRUE(first.acquired());
        EXPECT_GE(first.listeningDescriptor(), 0);
        struct stat st {};
        ASSERT_EQ(lstat(socketPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        app::SingleInstanceGuard second(instanceFolderAt(runtime));
        EXPECT_FALSE(second.acquired());
        EXPECT_EQ(second.listeningDescriptor(), -1);
        EXPECT_FALSE(app::handOverToRunningInstance(*second.folder(), "", 200)) << "nobody serves it here";
    }
    EXPECT_TRUE(isEmptyFolder(runtime)) << "the socket and the lock go with their holder";

    // A killed instance's socket is replaced by a live one.
    leaveStaleSocket(socketPath);
    {
        app::SingleInstanceGuard after(instanceFolderAt(runtime));
        EXPECT_TRUE(after.acquired());
        EXPECT_GE(after.listeningDescriptor(), 0);
    }

    // Anything else at the name is neither removed nor followed: the
    // instance runs, but hears no later start.
    const TempDir elsewhere;
    const std::string target = elsewhere + "/target";
    leaveStaleSocket(target);
    ASSERT_EQ(symlink(target.c_str(), socketPath.c_str()), 0);
    {
        app::SingleInstanceGuard linked(instanceFolderAt(runtime));
        EXPECT_TRUE(linked.acquired());
        EXPECT_EQ(linked.listeningDescriptor(), -1);
    }
    struct stat st {};
    EXPECT_EQ(lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    ASSERT_EQ(unlink(socketPath.c_str()), 0);
    testsupport::writeFile(socketPath, { 7 });
    {
        app::SingleInstanceGuard planted(instanceFolderAt(runtime));
        EXPECT_TRUE(planted.acquired());
        EXPECT_EQ(planted.listeningDescriptor(), -1);
    }
    EXPECT_EQ(testsupport::readFile(socketPath), testsupport::Bytes { 7 });
}

TEST(SingleInstance, NoFolderMeansNoGuard)
{
    app::SingleInstanceGuard none(nullptr);
    EXPECT_TRUE(none.acquired());
    EXPECT_EQ(none.listeningDescriptor(), -1);
}
