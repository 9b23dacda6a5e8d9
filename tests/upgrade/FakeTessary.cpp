// Stands in for the fax client in the update helper's tests: notes each start
// in "marker" beside itself, as "started by UID:GID HOME", and keeps running
// while "stay" exists there.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main()
{
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return 1;
    std::string folder(path, size_t(length));
    folder.erase(folder.rfind('/') + 1);
    const char* home = std::getenv("HOME");
    std::ofstream(folder + "marker", std::ios::app)
        << "started by " << ::getuid() << ':' << ::getgid() << ' ' << (home ? home : "") << '\n';
    for (int i = 0; i < 300 && std::ifstream(folder + "stay").good(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
