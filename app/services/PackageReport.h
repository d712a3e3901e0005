#pragma once

#include <string>
#include <vector>

#include "app/services/PackageCatalog.h"

namespace velmaro::app {

// The console check of every package's sheet layout, one line per package in
// catalogue order:
//   "<id, 10 wide> <paper, 6 wide> <cells> hücre boşluk <gap x>/<gap y> mm <warnings>"
//   "<id, 10 wide> SIĞMIYOR: <message>"   when the prints do not fit the paper
//   "<id, 10 wide> HATA: <message>"       for any other fault of the package
// The layout's warnings are whole sentences, each with its full stop, so they
// follow one another with a space.
struct PackageReport {
    static std::vector<std::string> Lines(const PackageCatalog& catalog);
    static std::string Line(const PackageCatalog& catalog, const PackageDef& package);
};

}  // namespace velmaro::app
