// What nearly every test program includes: parsing these once per build, not once per file, is most
// of the build's time.
#pragma once
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
