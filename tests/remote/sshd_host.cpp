#include "sshd_host.h"

#include "support/program_run.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace remotetest {

using testsupport::runProgram;
using testsupport::startProgram;

namespace {
// A file that cannot be opened reads as an empty string, so callers see no separate error.
std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// /etc/passwd with root's home (the sixth field) replaced.
std::string passwdWithRootHome(const std::string &home)
{
    std::istringstream in(readAll("/etc/passwd"));
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("root:", 0) == 0) {
            std::vector<std::string> fields;
            std::string field;
            std::istringstream parts(line);
            while (std::getline(parts, field, ':'))
                fields.push_back(field);
            // "root:x:0:0:root:/root:/bin/bash" splits into seven fields, and index 5 is /root. A
            // line with fewer fields passes through unchanged.
            if (fields.size() >= 7) {
                fields[5] = home;
                line.clear();
                for (std::size_t i = 0; i < fields.size(); ++i)
                    line += (i ? ":" : "") + fields[i];
            }
        }
        out += line + '\n';
    }
    return out;
}

} // namespace

// The process id keeps two test runs from using the same names. The remainder has at most five
// digits, so a name has at most nine characters, within Linux's limit of 15: process 123456 gives
// qmra23456.
SshdHost::SshdHost()
    : m_sshInterface("qmra" + std::to_string(getpid() % 100000))
    , m_clientInterface("qmrb" + std::to_string(getpid() % 100000))
{
    if (!veth.ok()) {
        m_error = veth.error();
        return;
    }
    // A failed step may already have left a more exact message; the general one only fills the
    // gap.
    if (!build() && m_error.empty())
        m_error = "could not set up the test's ssh host";
}

bool SshdHost::build()
{
    const std::string &capture = veth.captureNamespace;
    const std::string &sender = veth.senderNamespace;
    // The addresses come after the moves because an interface loses its addresses when it changes
    // namespace. The chain stops at the first command that fails.
    if (!(run({ "ip", "link", "add", m_sshInterface, "type", "veth", "peer", "name",
              m_clientInterface })
            && run({ "ip", "link", "set", m_sshInterface, "netns", capture })
            && run({ "ip", "link", "set", m_clientInterface, "netns", sender })
            && run({ "ip", "-n", capture, "address", "add", std::string(kAddress) + "/24", "dev",
                m_sshInterface })
            && run(
                { "ip", "-n", sender, "address", "add", "10.99.7.2/24", "dev", m_clientInterface })
            && run({ "ip", "-n", capture, "link", "set", m_sshInterface, "up" })
            && run({ "ip", "-n", sender, "link", "set", m_clientInterface, "up" })))
        return false;

    // ssh-keygen needs the folder to exist before it writes the user key there.
    std::filesystem::create_directories(home() + "/.ssh");
    std::filesystem::permissions(home(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(home() + "/.ssh", std::filesystem::perms::owner_all);
    if (!(run({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", dir + "/host_key" })
            && run({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f",
                home() + "/.ssh/id_ed25519" })))
        return false;
    std::ofstream(authorizedKeysPath()) << userPublicKey();
    std::ofstream(knownHostsPath()) << hostKeyLine();

    const std::string passwd = dir + "/passwd";
    // The real passwd is read here, before the mount below hides it. The unnamed stream closes at
    // the end of the statement, so the file is complete when it is mounted.
    std::ofstream(passwd) << passwdWithRootHome(home());
    chmod(passwd.c_str(), 0644);
    if (mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
        m_error = "could not lay the test's passwd over /etc/passwd";
        return false;
    }
    m_passwdMounted = true;
    // sshd wants its privilege separation folder; a system without a
    // running sshd may not have it.
    if (!std::filesystem::exists("/run/sshd")) {
        // Set only if this call made the folder, so the destructor leaves one that was already
        // there.
        m_madeRunSshd = mkdir("/run/sshd", 0755) == 0;
    }
    return startSshd();
}

SshdHost::~SshdHost()
{
    // With the listener gone first, no new connection can start another tcpdump while the old ones
    // are being killed.
    stopSshd();
    // The remote tcpdump of a stopped capture may still wait for its next packet.
    for (const pid_t pid : processesInHost("tcpdump"))
        kill(pid, SIGKILL);
    if (m_passwdMounted)
        umount2("/etc/passwd", MNT_DETACH);
    if (m_madeRunSshd)
        rmdir("/run/sshd");
    // Deleting the namespaces (veth's destructor) deletes both pairs.
    run({ "ip", "link", "delete", m_sshInterface });
}

bool SshdHost::startSshd(const std::string &extraConfig)
{
    stopSshd();
    const std::string config = dir + "/sshd_config";
    std::ofstream(config) << extraConfig << "\n"
                          << "ListenAddress " << kAddress << ":" << kPort << "\n"
                          << "HostKey " << dir.path() << "/host_key\n"
                          << "PidFile " << dir.path() << "/sshd.pid\n"
                          << "AuthorizedKeysFile " << authorizedKeysPath() << "\n"
                          << "UsePAM no\n"
                          << "PermitRootLogin prohibit-password\n"
                          << "PasswordAuthentication no\n"
                          << "KbdInteractiveAuthentication no\n"
                          << "StrictModes no\n";
    const std::string log = dir + "/sshd.log";
    m_sshd = startProgram({ "ip", "netns", "exec", veth.captureNamespace, "/usr/sbin/sshd", "-D",
                              "-e", "-f", config },
        { .nullInputOutput = true, .errorLog = log, .outputFile = {} });
    if (m_sshd < 0) {
        m_error = "could not start sshd";
        return false;
    }
    for (int i = 0; i < 250; ++i) {
        if (readAll(log).find("Server listening on") != std::string::npos)
            return true;
        int status = 0;
        if (waitpid(m_sshd, &status, WNOHANG) == m_sshd) {
            m_sshd = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_error = "sshd did not start: " + readAll(log);
    return false;
}

void SshdHost::stopSshd()
{
    if (m_sshd < 0)
        return;
    kill(m_sshd, SIGTERM);
    int status = 0;
    waitpid(m_sshd, &status, 0);
    m_sshd = -1;
}

std::string SshdHost::target() const
{
    return std::string("root@") + kAddress + ":" + std::to_string(kPort);
}

std::string SshdHost::hostKeyLine() const
{
    return "[" + std::string(kAddress) + "]:" + std::to_string(kPort) + " "
        + readAll(dir + "/host_key.pub");
}

std::string SshdHost::userPublicKey() const
{
    return readAll(home() + "/.ssh/id_ed25519.pub");
}

std::vector<pid_t> SshdHost::processesInHost(const std::string &name) const
{
    std::vector<pid_t> found;
    struct stat wanted
    {
    };
    // The named file and a process's ns/net lead to the same inode when they mean the same
    // namespace, so device and inode together identify it.
    if (stat(("/run/netns/" + veth.captureNamespace).c_str(), &wanted) != 0)
        return found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat ns
        {
        };
        // A process that ended since the folder was listed fails the stat and is skipped.
        if (stat((entry.path() / "ns/net").c_str(), &ns) != 0 || ns.st_ino != wanted.st_ino
            || ns.st_dev != wanted.st_dev)
            continue;
        // The kernel ends comm with a newline and cuts names to 15 characters, so a longer name
        // finds nothing.
        std::string comm = readAll((entry.path() / "comm").string());
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm == name)
            found.push_back(pid_t(std::stol(pid)));
    }
    return found;
}

bool SshdHost::run(const std::vector<std::string> &arguments)
{
    return runProgram(arguments, { .nullInputOutput = true, .errorLog = {}, .outputFile = {} }, &m_error);
}

} // namespace remotetest
