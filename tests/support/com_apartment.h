// One single-threaded apartment for the whole test program, for tests that need nothing else set up.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

namespace orvtest
{

class ComApartmentEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

inline ::testing::Environment* const comApartment =
    ::testing::AddGlobalTestEnvironment(new ComApartmentEnvironment);

} // namespace orvtest
