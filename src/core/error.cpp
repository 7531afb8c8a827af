/*
 * Builds failures that carry their message in English and Ukrainian and may hold the failure
 * beneath them. os() turns an errno into such a pair, and chain() walks from the outermost failure
 * down through its causes to make one line. A cause is held through a shared pointer to const, so
 * copies of an error share one chain.
 */
#include "core/error.h"

#include <cerrno>
#include <cstring>

namespace quill {
namespace {

// The Ukrainian words for what the system says most often; strerror speaks English only.
// Others stay as strerror writes them.
std::string_view ukrainian_strerror(int errnum) {
    switch (errnum) {
        case EACCES: return "Доступ заборонено";
        case EPERM: return "Операцію не дозволено";
        case ENOENT: return "Немає такого файлу або каталогу";
        case EEXIST: return "Файл уже існує";
        case ENOTDIR: return "Не є каталогом";
        case EISDIR: return "Це каталог";
        case ENOSPC: return "На пристрої не лишилося місця";
        case EDQUOT: return "Перевищено дискову квоту";
        case EROFS: return "Файлова система лише для читання";
        case EIO: return "Помилка введення-виведення";
        case ELOOP: return "Забагато рівнів символьних посилань";
        case ENAMETOOLONG: return "Задовга назва файлу";
        case EMFILE: return "Забагато відкритих файлів";
        case ENFILE: return "Забагато відкритих файлів у системі";
        case ENOMEM: return "Не вдалося виділити пам’ять";
        case EBUSY: return "Пристрій або ресурс зайнятий";
        case EAGAIN: return "Ресурс тимчасово недоступний";
        case ETIMEDOUT: return "Час очікування вичерпано";
        case ECONNREFUSED: return "У з’єднанні відмовлено";
        case EXDEV: return "Посилання між пристроями неможливе";
        default: return {};
    }
}

}  // namespace

Error::Error(Text message, Error cause, int code)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))), code_(code) {}

Error Error::os(int errnum, std::string_view what) {
    Text text = Text::same(std::strerror(errnum));
    // An errno outside the table gives an empty view, and both halves keep strerror's words. With
    // ENOENT and "/a/b" the halves become "/a/b: No such file or directory" and "/a/b: Немає
    // такого файлу або каталогу".
    if (std::string_view uk = ukrainian_strerror(errnum); !uk.empty()) text.uk = uk;
    if (!what.empty()) {
        text.en = std::string(what) + ": " + text.en;
        text.uk = std::string(what) + ": " + text.uk;
    }
    return Error(std::move(text), errnum);
}

std::string Error::chain() const {
    // A full stop goes only when another message follows, so the last message keeps its own.
    std::string out = message();
    for (const Error* e = cause(); e != nullptr; e = e->cause()) {
        // "Couldn’t save: disk full" rather than "Couldn’t save.: disk full".
        if (!out.empty() && out.back() == '.') out.pop_back();
        out += ": ";
        out += e->message();
    }
    return out;
}

// Works on an expiring error only. It replaces a cause that is already set instead of adding to
// the chain.
Error Error::caused(Error cause) && {
    cause_ = std::make_shared<const Error>(std::move(cause));
    return std::move(*this);
}

}  // namespace quill
