/*
 * Turns the text of a mountinfo file into a list of entries and finds the entry that holds a path.
 * Parse cuts the text into lines, and each line is split at spaces before its fields are decoded,
 * since an escaped space inside a path must not separate fields. Containing then compares the
 * decoded mount points with the normalized path, without touching the file system.
 */
#include "platform/MountTable.h"

namespace velmaro::platform {
namespace {

// Mount tables write space, tab, newline and backslash as three octal digits.
std::string DecodeOctalEscapes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound guarantees three characters after the backslash; a shorter or non-octal tail
        // is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string_view digits = field.substr(i + 1, 3);
            bool octal = true;
            for (char c : digits) {
                octal = octal && c >= '0' && c <= '7';
            }
            if (octal) {
                // "\040" gives 0*64 + 4*8 + 0 = 32, a space. The three digits are skipped here and
                // the backslash by the loop's own step.
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// The fields are views into the line and are valid only while its text lives. Repeated spaces give
// no empty fields.
std::vector<std::string_view> SplitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

std::optional<MountEntry> ParseLine(std::string_view line) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<std::string_view> fields = SplitSpaces(line);
    // Six fixed fields, 0 to 5, come first, so the "-" stands at index 6 when there are no
    // optional fields and further on otherwise.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
        ++separator;
    }
    if (fields.size() < 7 || separator + 2 >= fields.size()) {
        return std::nullopt;
    }
    MountEntry entry;
    entry.MountPoint = DecodeOctalEscapes(fields[4]);
    entry.FsType = DecodeOctalEscapes(fields[separator + 1]);
    entry.Source = DecodeOctalEscapes(fields[separator + 2]);
    if (entry.MountPoint.empty() || entry.MountPoint.front() != '/') {
        return std::nullopt;
    }
    return entry;
}

// The character after the prefix must be a slash or the end: "/mnt/a" holds "/mnt/a/b" but not
// "/mnt/ab". The root is handled apart because it already ends in the slash.
bool IsComponentPrefix(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") {
        return !path.empty() && path.front() == '/';
    }
    if (path.compare(0, mountPoint.size(), mountPoint) != 0) {
        return false;
    }
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

}  // namespace

MountTable MountTable::Parse(std::string_view mountinfo) {
    std::vector<MountEntry> entries;
    std::size_t pos = 0;
    while (pos < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos) {
            end = mountinfo.size();
        }
        if (auto entry = ParseLine(mountinfo.substr(pos, end - pos))) {
            entries.push_back(std::move(*entry));
        }
        pos = end + 1;
    }
    return MountTable(std::move(entries));
}

std::optional<MountEntry> MountTable::Containing(const std::filesystem::path& absolute) const {
    std::string path = absolute.lexically_normal().string();
    // Normalizing keeps a trailing slash, which would stop "/mnt/usb/" from matching the mount
    // point "/mnt/usb". The root keeps its only character.
    if (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : entries_) {
        // With ">=" a later entry of equal length replaces an earlier one; ">" would return the
        // hidden mount.
        if (IsComponentPrefix(entry.MountPoint, path) &&
            (best == nullptr || entry.MountPoint.size() >= best->MountPoint.size())) {
            best = &entry;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

}  // namespace velmaro::platform
