// The open target: one-byte records, no buffer of its own. Each operation
// but Open is to be followed by CheckIo; Open by TakeIoError.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace TargetFile {
void Open(Text name);
uint32_t Size();
void Seek(uint32_t position);
uint8_t ReadByte();
void WriteByte(uint8_t value);
void Close();
}  // namespace TargetFile
