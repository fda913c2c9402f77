#pragma once

// A SQLite file of one test's own, in a directory that goes with it.

#include "platform/db/dbtables.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class ScratchDatabase
{
public:
    // The file is <temp>/orvex-<stem>-<pid>-<n>/<fileName>, n counting the
    // scratch databases of the process.
    explicit ScratchDatabase(const std::string &stem, const std::string &fileName = "test.db")
        : number_(++Count())
        , dir_(std::filesystem::temp_directory_path()
              / ("orvex-" + stem + "-" + std::to_string(getpid()) + "-" + std::to_string(number_)))
    {
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / fileName).string();
        CreateDatabaseFile(file_);
    }
    ~ScratchDatabase()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    const std::filesystem::path &Dir() const { return dir_; }
    const std::string &File() const { return file_; }
    int Number() const { return number_; }

    // Runs one statement over a connection of its own, closed after it.
    int64_t Execute(const std::string &sql) const
    {
        TDatabase db(nullptr);
        db.SetDatabaseName("scratch-" + std::to_string(number_) + "-" + std::to_string(++executed_));
        db.Params()->Add("PATH=" + file_);
        return db.Execute(sql);
    }

    // The first column of the first row a query gives, as text.
    std::string Value(const std::string &select) const
    {
        TQuery query(nullptr);
        query.SetDatabaseName(file_);
        query.SQL()->Add(select);
        query.Open();
        return query.Fields(0)->AsString();
    }

private:
    static int &Count()
    {
        static int count = 0;
        return count;
    }
    int number_;
    std::filesystem::path dir_;
    std::string file_;
    mutable int executed_ = 0;
};
