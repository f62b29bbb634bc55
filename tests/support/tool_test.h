// A test that runs the real zoka-tape (the target passes its path as
// ZOKA_TAPE_BINARY) in a fresh folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/run_command.h"
#include "support/temp_tree.h"

namespace zoka::test {

class ToolTest : public ::testing::Test {
protected:
    TempTree tree;

    // Runs zoka-tape in the test's folder, so relative paths start there;
    // standard error is kept for Err(). `shellSetup` (such as "ulimit -f 8;")
    // runs in the same shell first, so its limits hold for zoka-tape.
    CommandResult Tool(const std::string& arguments, const std::string& shellSetup = "") {
        // Qualified: inside a test, a bare Run is gtest's own.
        const std::string command = Quote(ZOKA_TAPE_BINARY) + " " + arguments;
        return ::zoka::test::Run("cd " + Quote(tree.Root().string()) + " && " +
                                     (shellSetup.empty() ? command : "{ " + shellSetup + " " + command + "; }"),
                                 (tree / "stderr.txt").string());
    }
    // What the last run wrote on standard error.
    std::string Err() {
        const Bytes bytes = ReadFile(tree / "stderr.txt");
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace zoka::test
