// A remote host for the tests, all of the test's own making: Debian's sshd
// running inside the capture namespace of a veth pair (whose other end, in
// the sender namespace, takes the test frames), reached over a second veth
// pair from the sender namespace, where the test's ssh runs. The host key,
// the user key, authorized_keys and known_hosts are made for the test in a
// temporary folder, and a passwd file naming that folder as root's home is
// laid over /etc/passwd in this program's private mount namespace, so ssh
// reads the test's ~/.ssh and never the user's. Needs root; the destructor
// ends sshd and anything left in its namespace, removes the namespaces, the
// mount and the folder.
#pragma once

#include "../live/veth_namespaces.h"
#include "support/temp_dir.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace remotetest {

class SshdHost
{
public:
    static constexpr const char *kAddress = "10.99.7.1";
    static constexpr int kPort = 2222;

    SshdHost();
    ~SshdHost();
    SshdHost(const SshdHost &) = delete;
    SshdHost &operator=(const SshdHost &) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }

    // (Re)starts sshd with these lines added to the test's configuration.
    bool startSshd(const std::string &extraConfig = {});
    void stopSshd();
    // "root@10.99.7.1:2222"
    std::string target() const;

    // What ssh and sshd know of each other; the tests break them on purpose.
    std::string knownHostsPath() const { return home() + "/.ssh/known_hosts"; }
    std::string authorizedKeysPath() const { return dir + "/authorized_keys"; }
    std::string hostKeyLine() const; // the known_hosts line for the test's sshd
    std::string userPublicKey() const;

    // Programs running in the capture namespace, by name (e.g. "tcpdump").
    std::vector<pid_t> processesInHost(const std::string &name) const;

    livetest::VethNamespaces veth;
    testsupport::TempDir dir;
    std::string home() const { return dir + "/home"; }

private:
    bool run(const std::vector<std::string> &arguments);
    bool build();
    std::string m_error;
    std::string m_sshInterface; // in the capture namespace
    std::string m_clientInterface; // in the sender namespace
    bool m_passwdMounted = false;
    bool m_madeRunSshd = false;
    pid_t m_sshd = -1;
};

} // namespace remotetest
