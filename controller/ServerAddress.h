#pragma once

#include <QString>

#include <string>

// The fax service's login host, looked up at the first login, and the
// address used when the lookup fails.
inline const std::string SERVER_HOST_NAME = "fax.marovia.cn";
inline const std::string SERVER_FALLBACK_ADDRESS = "203.0.113.18";
constexpr int SERVER_PORT = 843;

// A fax server's address with its port. "ip.txt" in the program folder may
// name the server: its first line is an IP address, optionally followed by
// a colon and a port ("127.0.0.1:8430"); without a port the service's 843.
class ServerAddress
{
public:
    ServerAddress() = default;
    explicit ServerAddress(const QString& host, int port = SERVER_PORT) : m_host(host), m_port(port)
    {
    }

    // Parses one line; invalid unless it holds an IP address (and a port
    // from 1 to 65535 when one is given).
    static ServerAddress Parse(const QString& line);
    // The first line of the file; invalid when the file is missing or empty.
    static ServerAddress FromFile(const QString& path);

    bool IsValid() const { return !m_host.isEmpty(); }
    QString Host() const { return m_host; }
    int Port() const { return m_port; }

private:
    QString m_host;
    int m_port = SERVER_PORT;
};
