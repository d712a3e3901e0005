/*
 * Rewrites system and database error messages for display. InTurkish swaps known English phrases
 * inside a message and keeps the text around them, such as a path. Clause trims a message's end so
 * it can be set inside a longer sentence. Both work on their own copy of the text.
 */
#include "app/services/SystemTexts.h"

#include <utility>

namespace velmaro::app {
namespace {

// Longer phrases first where one contains another.
constexpr std::pair<std::string_view, std::string_view> Causes[] = {
    {"attempt to write a readonly database", "salt okunur veritabanına yazılamadı"},
    {"database or disk is full", "veritabanı ya da disk dolu"},
    {"database is locked", "veritabanı başka bir işlemce kilitli"},
    {"database disk image is malformed", "veritabanı dosyası bozuk"},
    {"unable to open database file", "veritabanı dosyası açılamadı"},
    {"disk I/O error", "disk okuma/yazma hatası"},
    {"No space left on device", "diskte yer kalmadı"},
    {"Disk quota exceeded", "disk kotası doldu"},
    {"Read-only file system", "dosya sistemi salt okunur"},
    {"Permission denied", "erişim izni yok"},
    {"Operation not permitted", "işleme izin verilmedi"},
    {"No such file or directory", "dosya ya da klasör yok"},
    {"Input/output error", "okuma/yazma hatası (disk ya da bağlantı)"},
    {"Transport endpoint is not connected", "ağ paylaşımı bağlı değil"},
    {"Stale file handle", "ağ paylaşımı yeniden bağlanmalı"},
    {"not an error", "ayrıntı bildirilmedi"},
};

}  // namespace

std::string SystemTexts::InTurkish(std::string_view message) {
    std::string text(message);
    for (const auto& [english, turkish] : Causes) {
        // The search resumes behind the inserted words, so a replacement is not searched again for
        // the same phrase and the loop ends.
        for (size_t at = text.find(english); at != std::string::npos; at = text.find(english, at + turkish.size()))
            text.replace(at, english.size(), turkish);
    }
    return text;
}

std::string SystemTexts::Clause(std::string message) {
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n'))
        message.pop_back();
    // One full stop is dropped but an ellipsis stays: "disk dolu.\n" becomes "disk dolu", while
    // "bekleyin..." is kept whole.
    if (message.ends_with('.') && !message.ends_with("..")) message.pop_back();
    return message;
}

}  // namespace velmaro::app
