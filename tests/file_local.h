// Test files keep their helpers in `namespace PENLOFT_FILE_LOCAL { ... }`. Compiled alone that is
// an anonymous namespace; compiled in a batch with other test files, the batch names it after the
// file, so that two files' helpers of the same name do not meet.
#pragma once

#ifndef PENLOFT_FILE_LOCAL
#define PENLOFT_FILE_LOCAL
#endif
