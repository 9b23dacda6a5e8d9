#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

// CPU time, in milliseconds, of this process and everything it started:
// its own, that of the children it has waited for, and that of those still
// running (a Ghostscript kept for the next document) with their own waited
// children. Differences of two readings give the CPU a piece of work took
// in every process it used.
class ProcessTreeCpu
{
public:
    static double Ms()
    {
        const std::map<pid_t, Stat> all = ReadAll();
        const long ticks = sysconf(_SC_CLK_TCK);
        double total = 0;
        for (pid_t pid : TreeOf(getpid(), all))
            total += double(all.at(pid).ticks);
        return total * 1000.0 / double(ticks);
    }

private:
    struct Stat
    {
        pid_t parent = 0;
        unsigned long long ticks = 0; // utime + stime + cutime + cstime
    };

    static bool Read(pid_t pid, Stat* stat)
    {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(file, text))
            return false;
        // The command name may hold spaces: the fields start after its ')'.
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            return false;
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> field;
        std::string value;
        while (fields >> value)
            field.push_back(value);
        // state ppid ... utime(14) stime(15) cutime(16) cstime(17), counted from 3
        if (field.size() < 15)
            return false;
        stat->parent = pid_t(std::stol(field[1]));
        stat->ticks = std::stoull(field[11]) + std::stoull(field[12]) + std::stoull(field[13]) +
                      std::stoull(field[14]);
        return true;
    }

    static std::map<pid_t, Stat> ReadAll()
    {
        std::map<pid_t, Stat> all;
        DIR* proc = opendir("/proc");
        if (!proc)
            return all;
        while (dirent* entry = readdir(proc))
        {
            const pid_t pid = pid_t(std::atol(entry->d_name));
            Stat stat;
            if (pid > 0 && Read(pid, &stat))
                all[pid] = stat;
        }
        closedir(proc);
        return all;
    }

    static std::vector<pid_t> TreeOf(pid_t root, const std::map<pid_t, Stat>& all)
    {
        std::vector<pid_t> tree;
        if (all.count(root))
            tree.push_back(root);
        for (size_t i = 0; i < tree.size(); ++i)
            for (const auto& [pid, stat] : all)
                if (stat.parent == tree[i])
                    tree.push_back(pid);
        return tree;
    }
};
