// The mount table "/proc/self/mountinfo", read once a second by the card watcher
// and before every archive check. Reading never throws and skips what it cannot
// understand; every mount point it gives is absolute; the table written back as
// mountinfo lines (with the kernel's octal escapes) reads as the same table; and
// the mount that holds a mount point is a mount on that very point.

#include "fuzz/FuzzTarget.h"
#include "platform/MountTable.h"

namespace velmaro::fuzz {
namespace {

using platform::MountEntry;
using platform::MountTable;

// The kernel writes space, tab, newline and backslash as three octal digits.
std::string Escaped(std::string_view field) {
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + byte / 64);
            out += static_cast<char>('0' + byte / 8 % 8);
            out += static_cast<char>('0' + byte % 8);
        } else {
            out += c;
        }
    }
    return out;
}

std::string MountInfoOf(const MountTable& table) {
    std::string text;
    int id = 20;
    for (const MountEntry& entry : table.Entries()) {
        text += std::to_string(id++) + " 1 8:1 / " + Escaped(entry.MountPoint) + " rw,relatime shared:1 - " +
                Escaped(entry.FsType) + " " + Escaped(entry.Source) + " rw\n";
    }
    return text;
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"mounts", Bytes("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "35 22 0:30 / /mnt/nas rw,relatime shared:20 - cifs //server/share rw,vers=3.0\n"
                             "37 22 0:32 / /media/u/My\\040Disk rw,relatime shared:21 master:3 - vfat /dev/sdb1 rw\n"
                             "garbage line\n"
                             "40 22 0:35 / relative rw - ext4 /dev/sdd1 rw")},
            {"escapes", Bytes("1 0 0:1 / /a\\011b\\134c\\012 rw - fuse.sshfs u@host:\\040x rw\n")}};
}

void TestOne(Input input) {
    NoThrow([&] {
        const MountTable table = MountTable::Parse(Text(input));
        for (const MountEntry& entry : table.Entries()) {
            FUZZ_CHECK(!entry.MountPoint.empty() && entry.MountPoint.front() == '/');
            FUZZ_CHECK(!entry.FsType.empty() && !entry.Source.empty());
        }
        FUZZ_CHECK(MountTable::Parse(MountInfoOf(table)).Entries() == table.Entries());
        for (const MountEntry& entry : table.Entries()) {
            // The kernel writes mount points in normal form, as the lookup assumes.
            const std::filesystem::path point(entry.MountPoint);
            const std::string normal = point.lexically_normal().string();
            if (normal != entry.MountPoint || (normal.size() > 1 && normal.back() == '/')) continue;
            const auto holder = table.Containing(point);
            FUZZ_CHECK(holder && holder->MountPoint == entry.MountPoint);
        }
    });
}

}  // namespace velmaro::fuzz
