/*
 * Provides two GoogleTest macros that run a statement and record a failure unless it throws an
 * ENEVException with the expected native code. The failures are non-fatal, so the test carries on
 * after them. An exception of another type is not caught here and passes out of the macro.
 */
#pragma once
// Expecting an engine error: `statement` must raise an ENEVException with
// that native code (and, for EXPECT_NEV_ERROR, a message containing `text`).

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/NEVExcept.h"

// The do/while (0) makes the macro a single statement that takes a semicolon, also after an if
// without braces. A comma in `statement` outside parentheses would split it into two macro
// arguments.
#define EXPECT_NEV_ERROR(statement, code, text)                                         \
    do {                                                                                \
        try {                                                                           \
            statement;                                                                  \
            ADD_FAILURE() << "expected native error " << (code);                        \
        } catch (const ENEVException& e) {                                              \
            EXPECT_EQ(e.NativeError(), (code)) << e.what();                             \
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what(); \
        }                                                                               \
    } while (0)

// For tests that should not depend on the wording of the message.
#define EXPECT_NEV_ERROR_CODE(statement, code)                   \
    do {                                                         \
        try {                                                    \
            statement;                                           \
            ADD_FAILURE() << "expected native error " << (code); \
        } catch (const ENEVException& e) {                       \
            EXPECT_EQ(e.NativeError(), (code)) << e.what();      \
        }                                                        \
    } while (0)
