#include "job/NoRoomMessage.h"

#include "job/JobTexts.h"
#include "platform/DiskFull.h"
#include "platform/ErrorKind.h"

namespace baselift {

std::string NoRoomMessage(const std::exception& e, const std::string& file) {
    if (platform::KindOf(e) != platform::ErrorKind::IO || !platform::IsNoRoomError(platform::OSErrorOf(e)))
        return {};
    std::string message = "\"" + file + "\"" + texts::kCannotGrow + texts::NoRoomReason(platform::OSErrorOf(e));
    const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
    const std::string code = kinded ? kinded->NativeCodeText() : std::string();
    if (!code.empty()) message += "; " + code;
    return message + ".";
}

}  // namespace baselift

namespace baselift {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

std::string SizeText(uint64_t bytes, bool up) {
    constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (bytes < kMiB) {
        const uint64_t kib = up ? (bytes + kKiB - 1) / kKiB : (bytes + kKiB / 2) / kKiB;
        return std::to_string(kib == 0 && bytes > 0 ? 1 : kib) + " КБ";
    }
    const uint64_t unit = bytes < kGiB ? kMiB : kGiB;
    // Tenths of the unit.
    const uint64_t tenths = up ? (bytes * 10 + unit - 1) / unit : (bytes * 10 + unit / 2) / unit;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + (unit == kMiB ? " МБ" : " ГБ");
}

std::string NoRoomAdvice(const NoRoomFacts& f) {
    std::string text = Quoted(f.partial) + texts::kPartialTakes + SizeText(f.partialBytes) + texts::kPartialTakesAfter;
    if (platform::NoRoomCauseOf(f.osError) == platform::NoRoomCause::FileTooLarge)
        return text + texts::kRetrySizeBefore + SizeText(f.neededBytes, true) + texts::kRetrySizeAfter;
    // The next job replaces the partial file first, so its room is free to it.
    const uint64_t room = f.freeBytes + f.partialBytes;
    if (room >= f.neededBytes) return text + texts::kRetryHasRoom + Quoted(f.partial) + ".";
    const bool quota = platform::NoRoomCauseOf(f.osError) == platform::NoRoomCause::QuotaUsedUp;
    return text + texts::kRetryReplaces + Quoted(f.partial) + texts::kRetryNeeds + SizeText(f.neededBytes, true) +
           (quota ? texts::kRetryFreeInQuota : texts::kRetryFree) + SizeText(f.freeBytes) + texts::kRetryAndIn +
           SizeText(f.partialBytes) + texts::kRetryIn + Quoted(f.partial) +
           (quota ? texts::kRetryFreeMoreInQuota : texts::kRetryFreeMore) + SizeText(f.neededBytes - room, true) +
           texts::kRetryOtherDisk;
}

std::string NoRoomBeforeCopyAdvice(const NoRoomFacts& f) {
    const std::string text = texts::kNothingCopiedBefore + Quoted(f.partial) + texts::kNothingCopiedAfter;
    if (platform::NoRoomCauseOf(f.osError) == platform::NoRoomCause::FileTooLarge)
        return text + texts::kRetrySizeBefore + SizeText(f.neededBytes, true) + texts::kRetrySizeAfter;
    const uint64_t room = f.freeBytes + f.partialBytes;
    if (room >= f.neededBytes) return text + texts::kStartHasRoom;
    const bool quota = platform::NoRoomCauseOf(f.osError) == platform::NoRoomCause::QuotaUsedUp;
    return text + texts::kJobNeeds + SizeText(f.neededBytes, true) +
           (quota ? texts::kRetryFreeInQuota : texts::kRetryFree) + SizeText(room) +
           (quota ? texts::kRetryFreeMoreInQuota : texts::kRetryFreeMore) + SizeText(f.neededBytes - room, true) +
           texts::kRetryOtherDisk;
}

}  // namespace baselift
