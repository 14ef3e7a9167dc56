#include "target_file.h"

#include "run_end.h"

namespace {

bool TargetOpen = false;
platform::Handle TargetHandle = 0;

void SetError(uint16_t number) { PendingIoError = number; }

bool Usable() {
    if (!TargetOpen) SetError(FileNotOpen);
    return TargetOpen;
}

// One byte read or written; a transfer of nothing at all is a failure of its
// own. Both directions share this, as both build LOREFIX.COM from it.
void Transfer(bool write, uint8_t* value) {
    if (!Usable()) return;
    uint16_t done;  // set where the transfer succeeds, and read only then
    uint16_t error = write ? platform::Write(TargetHandle, value, 1, &done)
                           : platform::Read(TargetHandle, value, 1, &done);
    if (error != 0)
        SetError(error);
    else if (done != 1)
        SetError(write ? ShortWrite : ReadPastEnd);
}

}  // namespace

namespace TargetFile {

void Open(Text name) {
    uint16_t error = platform::OpenExisting(name, &TargetHandle);
    if (error != 0) {
        SetError(error);
        return;
    }
    TargetOpen = true;
}

uint32_t Size() {
    if (!Usable()) return 0;
    // Three moves, so that the position is where it was. Only the length is
    // read where a move fails; the others are read only once set.
    uint32_t here;
    uint32_t end = 0;
    uint32_t back;
    uint16_t error = platform::MoveFilePointer(TargetHandle, 0, platform::Origin::Current, &here);
    if (error == 0) error = platform::MoveFilePointer(TargetHandle, 0, platform::Origin::End, &end);
    if (error == 0)
        error = platform::MoveFilePointer(TargetHandle, here, platform::Origin::Start, &back);
    if (error != 0) SetError(error);
    return end;
}

void Seek(uint32_t position) {
    if (!Usable()) return;
    uint32_t reached;  // not needed
    uint16_t error =
        platform::MoveFilePointer(TargetHandle, position, platform::Origin::Start, &reached);
    if (error != 0) SetError(error);
}

uint8_t ReadByte() {
    uint8_t value = 0;
    Transfer(false, &value);
    return value;
}

void WriteByte(uint8_t value) { Transfer(true, &value); }

void Close() {
    if (!Usable()) return;
    TargetOpen = false;
    uint16_t error = platform::Close(TargetHandle);
    if (error != 0) SetError(error);
}

}  // namespace TargetFile
