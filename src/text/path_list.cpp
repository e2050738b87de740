/*
 * Appends each path to one shared text and records where it ends; a lookup cuts path i out between
 * two neighbouring ends.
 */
#include "text/path_list.h"

namespace orv
{

PathList::PathList(std::initializer_list<std::wstring_view> paths)
{
    for (std::wstring_view path : paths)
        push_back(path);
}

std::wstring_view PathList::operator[](std::size_t i) const noexcept
{
    std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::wstring_view(text_).substr(start, ends_[i] - start);
}

void PathList::push_back(std::wstring_view path)
{
    text_.append(path);
    ends_.push_back(std::uint32_t(text_.size()));
}

void PathList::clear() noexcept
{
    // Swapping with an empty temporary releases the capacity.
    std::wstring().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
}

} // namespace orv
