// The file manager's paths as the dialog keeps them: one text holding every path and the end of each,
// so a selection of a million short paths costs its characters and four bytes a path, not a string
// object each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv
{

class PathList
{
  public:
    PathList() = default;
    PathList(std::initializer_list<std::wstring_view> paths);
    // From any range of texts, such as a vector of strings.
    template <class Range, class = decltype(std::begin(std::declval<const Range&>()))>
    PathList(const Range& paths)
    {
        for (const auto& path : paths)
            push_back(path);
    }

    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    std::wstring_view operator[](std::size_t i) const noexcept;
    std::wstring_view front() const noexcept { return (*this)[0]; }
    std::wstring_view back() const noexcept { return (*this)[size() - 1]; }

    void push_back(std::wstring_view path);
    // Gives the memory back too: a huge selection should not stay reserved for the dialog's lifetime.
    void clear() noexcept;

    class const_iterator
    {
      public:
        using value_type = std::wstring_view;
        using difference_type = std::ptrdiff_t;
        std::wstring_view operator*() const noexcept { return (*list_)[i_]; }
        const_iterator& operator++() noexcept
        {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& other) const noexcept { return i_ == other.i_; }
        bool operator!=(const const_iterator& other) const noexcept { return i_ != other.i_; }

      private:
        friend class PathList;
        const_iterator(const PathList* list, std::size_t i) noexcept : list_(list), i_(i) {}
        const PathList* list_;
        std::size_t i_;
    };
    using iterator = const_iterator;
    using value_type = std::wstring_view;
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    friend bool operator==(const PathList& a, const PathList& b) noexcept
    {
        return a.text_ == b.text_ && a.ends_ == b.ends_;
    }
    friend bool operator!=(const PathList& a, const PathList& b) noexcept { return !(a == b); }

  private:
    std::wstring text_;
    // Lines are bounded by the channel at 64 MiB, so every offset fits 32 bits.
    std::vector<std::uint32_t> ends_;
};

} // namespace orv
