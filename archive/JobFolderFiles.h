#pragma once

#include <string>
#include <string_view>

namespace velmaro::archive {

// The names inside a job folder, spelt once. The record "tarif.json" with its
// side file is JobTarif's, the delivery log DeliveryLog's and the job mover's
// note MoverMarker's; these are the rest. Paths inside the folder are relative
// with "/", as the record lists them.
struct JobFolderFiles {
    // The verified copy of the source frame, under its own file name.
    static constexpr const char* SourceFolder = "kaynak";
    // The master image and the recipe it was made with.
    static constexpr const char* Master = "ana.png";
    static constexpr const char* MasterRecipe = "ana.tarif.json";
    // One photo per photo specification, with its compliance reports, named as
    // the processor names them.
    static constexpr const char* OutputFolder = "cikti";
    // The sheet PDFs that were printed or filed.
    static constexpr const char* SheetFolder = "baski";
    // The files made for digital delivery, one sub-folder per delivery.
    static constexpr const char* DigitalFolder = "dijital";

    static std::string Source(std::string_view frame) { return In(SourceFolder, frame); }
    static std::string Output(std::string_view name) { return In(OutputFolder, name); }
    static std::string Sheet(std::string_view name) { return In(SheetFolder, std::string(name) + ".pdf"); }

private:
    static std::string In(std::string_view folder, std::string_view name) {
        return std::string(folder) + "/" + std::string(name);
    }
};

}  // namespace velmaro::archive
