/*
 * Test fixture that runs the built command line program as one shell command, with its own config
 * folder, the en_US locale and the UTC zone. It feeds standard input from a file and reads
 * standard output, standard error and the exit status back. It also reads single values from the
 * store in the data folder. Unlike CommandLineToolTest, it can put extra environment before the
 * program and can leave out the data folder option.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/StoreFile.h"
#include "support/TempDir.h"

namespace vantalo::test {

// Runs the built vantalo-cli on a data folder of its own, with settings of its own.
class ToolTest : public ::testing::Test {
protected:
    struct Result {
        int exitCode = -1;
        std::string out, err;
        // Parses the captured standard output as JSON; nlohmann::json::parse throws when the
        // output is not JSON.
        nlohmann::json json() const { return nlohmann::json::parse(out); }
    };

    // `arguments` is shell text after the data folder option; `environment` goes
    // before the program (for example "VANTALO_HOME=…").
    Result run(const std::string& arguments, const std::string& input = "", const std::string& environment = "",
               bool withDataDir = true) {
        // Input and both outputs pass through fixed files in the temporary folder, overwritten by
        // each run.
        std::string in = dir.file("stdin"), out = dir.file("stdout"), err = dir.file("stderr");
        std::ofstream(in) << input;
        // arguments and environment are pasted into the shell line as they are, so the caller
        // quotes anything with spaces; only the paths are single-quoted here.
        std::string command = "XDG_CONFIG_HOME='" + dir.file("config") + "' LC_ALL=en_US.UTF-8 TZ=UTC " +
                              environment + " '" + std::string(VANTALO_CLI_PATH) + "' " +
                              (withDataDir ? "--data-dir '" + dataDir() + "' " : std::string()) + arguments + " < '" +
                              in + "' > '" + out + "' 2> '" + err + "'";
        int status = std::system(command.c_str());
        Result r;
        // A program stopped by a signal has no exit status and is reported as -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string dataDir() const { return dir.file("data"); }
    std::string storePath() const { return dir.file("data/Vantalo.sqlite"); }
    std::string storeText(const std::string& sql) const {
        return firstCell(storePath(), sql).text.value_or("<none>");
    }

    TempDir dir;
};

}  // namespace vantalo::test
