/*
 * Fixture for the command line tests. Its run method builds one shell line that starts the tool
 * with its own config folder, the en_US locale, the zone in timeZone and a data folder under the
 * temporary directory. Input and both outputs are redirected to files, which are read back after
 * the tool exits.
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

namespace vantalo {

// Runs the built vantalo-cli on a data folder of its own, with settings of its own.
class CommandLineToolTest : public ::testing::Test {
protected:
    struct Result {
        int exitCode = -1;
        std::string out, err;
        nlohmann::json json() const { return nlohmann::json::parse(out); }
    };

    Result run(const std::string& arguments, const std::string& input = "") {
        std::string in = dir.file("stdin"), out = dir.file("stdout"), err = dir.file("stderr");
        std::ofstream(in) << input;
        // timeZone is read at each run, so a test can change it between runs; arguments go into
        // the shell line unquoted.
        std::string command = "XDG_CONFIG_HOME='" + dir.file("config") + "' LC_ALL=en_US.UTF-8 TZ=" + timeZone + " '" +
                              std::string(VANTALO_CLI_PATH) + "' --data-dir '" + dir.file("data") + "' " + arguments +
                              " < '" + in + "' > '" + out + "' 2> '" + err + "'";
        int status = std::system(command.c_str());
        Result r;
        // The exit code is -1 when the program did not exit normally, for example when stopped by
        // a signal.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string storeText(const std::string& sql) {
        return test::firstCell(dir.file("data/Vantalo.sqlite"), sql).text.value_or("<none>");
    }

    test::TempDir dir;
    std::string timeZone = "UTC";  // the zone the tool runs in
};

}  // namespace vantalo
