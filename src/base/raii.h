// Owners for every handle, key, task-memory block and interface pointer the library holds, so that no
// early return can leak one.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <utility>

namespace orv
{

template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;

// Traits: `Type`, `Invalid()`, `Close(Type)`.
template <class Traits> class UniqueAny
{
  public:
    using Type = typename Traits::Type;

    UniqueAny() noexcept = default;
    explicit UniqueAny(Type value) noexcept : value_(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    Type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }

    // Closes the current value and hands out the slot for an API that fills it.
    Type* put() noexcept
    {
        reset();
        return &value_;
    }

    Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }

    void reset(Type value = Traits::Invalid()) noexcept
    {
        Type old = std::exchange(value_, value);
        if (old != Traits::Invalid())
            Traits::Close(old);
    }

  private:
    Type value_ = Traits::Invalid();
};

struct HandleTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

// CreateFileW and CreateNamedPipeW report failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct KeyTraits
{
    using Type = HKEY;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type k) noexcept { ::RegCloseKey(k); }
};

struct ModuleTraits
{
    using Type = HMODULE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type m) noexcept { ::FreeLibrary(m); }
};

template <class T> struct TaskMemTraits
{
    using Type = T*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type p) noexcept { ::CoTaskMemFree(p); }
};

// Security descriptors and SID texts made by the SDDL conversions.
template <class T> struct LocalMemTraits
{
    using Type = T*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type p) noexcept { ::LocalFree(p); }
};

// FindFirstFileW's searches: INVALID_HANDLE_VALUE on failure, ended by FindClose.
struct FindTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::FindClose(h); }
};

using UniqueHandle = UniqueAny<HandleTraits>;
using UniqueFile = UniqueAny<FileHandleTraits>;
using UniqueKey = UniqueAny<KeyTraits>;
using UniqueModule = UniqueAny<ModuleTraits>;
template <class T> using UniqueTaskMem = UniqueAny<TaskMemTraits<T>>;
template <class T> using UniqueLocalMem = UniqueAny<LocalMemTraits<T>>;
using UniqueFind = UniqueAny<FindTraits>;

} // namespace orv
