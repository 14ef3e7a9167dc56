// LOREFIX.COM refuses processors older than the 80386 before it does
// anything else. No emulator here runs an 8086 or an 80286, so the entry of
// the real image runs in a small model of one: it knows only 8086
// instructions, so the path to the message and the exit must use no other,
// and it keeps FLAGS bits 12 to 15 as each processor does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support.h"

namespace {

enum class Processor { I8086, I80286, I80386 };

struct Outcome {
    std::string printed;     // through int 21h function 09h, which a redirection takes
    std::string screen;      // through the BIOS, int 10h function 0Eh
    int exitCode = -1;       // through int 21h function 4Ch
    int page = -1;           // the video page of the last teletype output (BH)
    uint16_t stack = 0;      // SP at the last teletype output
    uint16_t stoppedAt = 0;  // where an instruction the model does not know stands
    uint8_t stoppedOn = 0;
    int dosCalls = 0;
};

class Model {
public:
    // The program's segment is 0, and DOS gave it `block` paragraphs.
    Model(const std::string& image, Processor p, uint16_t flags, uint16_t block = 0x1000)
        : processor_(p) {
        memory_.assign(0x10000, 0);
        memory_[2] = static_cast<uint8_t>(block);
        memory_[3] = static_cast<uint8_t>(block >> 8);
        std::copy(image.begin(), image.end(), memory_.begin() + 0x100);
        SetFlags(flags);
    }

    Outcome Run() {
        Outcome out;
        for (int steps = 0; steps < 1000; ++steps) {
            const uint16_t at = ip_;
            const uint8_t op = Fetch();
            if (op == 0x9C) {
                Push(flags_);
            } else if (op == 0x9D) {
                SetFlags(Pop());
            } else if (op >= 0x50 && op <= 0x57) {
                Push(reg_[op - 0x50]);
            } else if (op >= 0x58 && op <= 0x5F) {
                reg_[op - 0x58] = Pop();
            } else if (op >= 0xB8 && op <= 0xBF) {
                reg_[op - 0xB8] = Fetch16();
            } else if (op >= 0xB0 && op <= 0xB7) {
                SetByteRegister(op - 0xB0, Fetch());
            } else if (op == 0xAC) {  // lodsb
                SetByteRegister(0, memory_[reg_[6]]);
                reg_[6] = static_cast<uint16_t>(reg_[6] + ((flags_ & 0x400) ? -1 : 1));
            } else if ((op == 0x08 || op == 0x84) && memory_[ip_] == 0xC0) {  // or, test al, al
                ++ip_;
                Logic(reg_[0] & 0xFF);
            } else if (op == 0xCD && memory_[ip_] == 0x10) {
                ++ip_;
                if (reg_[0] >> 8 != 0x0E) {
                    out.stoppedAt = at;
                    return out;
                }
                out.screen += static_cast<char>(reg_[0] & 0xFF);
                out.page = reg_[3] >> 8;
                out.stack = reg_[4];
            } else if (op == 0x89 && (memory_[ip_] & 0xC0) == 0xC0) {  // mov r16, r16
                const uint8_t modrm = Fetch();
                reg_[modrm & 7] = reg_[modrm >> 3 & 7];
            } else if (op == 0x25) {
                reg_[0] = Logic(reg_[0] & Fetch16());
            } else if (op == 0x0D) {
                reg_[0] = Logic(reg_[0] | Fetch16());
            } else if (op == 0xA9) {
                Logic(reg_[0] & Fetch16());
            } else if (op == 0x3D) {
                Compare(reg_[0], Fetch16());
            } else if (op == 0x3C) {
                Compare(reg_[0] & 0xFF, Fetch());
            } else if (op == 0xA1) {  // mov ax, [address]
                const uint16_t address = Fetch16();
                reg_[0] = static_cast<uint16_t>(memory_[address] | memory_[address + 1] << 8);
            } else if (op == 0x8C && memory_[ip_] == 0xCA) {  // mov dx, cs
                ++ip_;
                reg_[2] = 0;
            } else if (op == 0x29 && memory_[ip_] == 0xD0) {  // sub ax, dx
                ++ip_;
                Compare(reg_[0], reg_[2]);
                reg_[0] = static_cast<uint16_t>(reg_[0] - reg_[2]);
            } else if (op == 0xD3 && memory_[ip_] == 0xE0) {  // shl ax, cl
                ++ip_;
                reg_[0] = static_cast<uint16_t>(reg_[0] << (reg_[1] & 0x1F));
            } else if (op == 0x74 || op == 0x75 || op == 0x72 || op == 0xEB) {
                const int8_t rel = static_cast<int8_t>(Fetch());
                const bool zero = flags_ & 0x40;
                const bool carry = flags_ & 0x01;
                if (op == 0xEB || (op == 0x74 && zero) || (op == 0x75 && !zero) ||
                    (op == 0x72 && carry))
                    ip_ = static_cast<uint16_t>(ip_ + rel);
            } else if (op == 0xE9) {
                const uint16_t rel = Fetch16();
                ip_ = static_cast<uint16_t>(ip_ + rel);
            } else if (op == 0xCD && memory_[ip_] == 0x21) {
                ++ip_;
                ++out.dosCalls;
                const uint8_t ah = static_cast<uint8_t>(reg_[0] >> 8);
                if (ah == 0x09) {
                    for (uint16_t p = reg_[2]; memory_[p] != '$'; ++p)
                        out.printed += static_cast<char>(memory_[p]);
                } else if (ah == 0x4C) {
                    out.exitCode = reg_[0] & 0xFF;
                    return out;
                } else {
                    out.stoppedAt = at;
                    return out;
                }
            } else {
                out.stoppedAt = at;
                out.stoppedOn = op;
                return out;
            }
        }
        return out;
    }

private:
    // Bits 12 to 15: always set on an 8086, always clear on an 80286 in
    // real mode; an 80386 keeps 12 to 14 as written and 15 clear.
    void SetFlags(uint16_t value) {
        switch (processor_) {
            case Processor::I8086:
                flags_ = value | 0xF000;
                break;
            case Processor::I80286:
                flags_ = value & 0x0FFF;
                break;
            case Processor::I80386:
                flags_ = value & 0x7FFF;
                break;
        }
        flags_ |= 0x0002;
    }
    void SetZero(bool zero) {
        flags_ = static_cast<uint16_t>(zero ? flags_ | 0x40 : flags_ & ~0x40);
    }
    void Compare(uint16_t a, uint16_t b) {
        SetZero(a == b);
        flags_ = static_cast<uint16_t>(a < b ? flags_ | 0x01 : flags_ & ~0x01);
    }
    uint16_t Logic(uint16_t result) {
        SetZero(result == 0);
        return result;
    }
    void SetByteRegister(int r, uint8_t v) {
        uint16_t& w = reg_[r & 3];
        w = r < 4 ? static_cast<uint16_t>((w & 0xFF00) | v)
                  : static_cast<uint16_t>((w & 0xFF) | v << 8);
    }
    uint8_t Fetch() { return memory_[ip_++]; }
    uint16_t Fetch16() {
        const uint16_t low = Fetch();
        return static_cast<uint16_t>(low | Fetch() << 8);
    }
    void Push(uint16_t v) {
        reg_[4] = static_cast<uint16_t>(reg_[4] - 2);
        memory_[reg_[4]] = static_cast<uint8_t>(v);
        memory_[static_cast<uint16_t>(reg_[4] + 1)] = static_cast<uint8_t>(v >> 8);
    }
    uint16_t Pop() {
        const uint16_t v = static_cast<uint16_t>(memory_[reg_[4]] |
                                                 memory_[static_cast<uint16_t>(reg_[4] + 1)] << 8);
        reg_[4] = static_cast<uint16_t>(reg_[4] + 2);
        return v;
    }

    Processor processor_;
    std::vector<uint8_t> memory_;
    uint16_t reg_[8] = {0, 0x00FF, 0, 0, 0xFFFE, 0, 0, 0};  // AX CX DX BX SP BP SI DI
    uint16_t ip_ = 0x100;
    uint16_t flags_ = 0;
};

const std::string Image = support::ReadFile(LOREFIX_COM);

// FLAGS as DOS might leave them: interrupts on, and with bits 12 to 15 set
// or clear before the program touches them.
constexpr uint16_t StartFlags[] = {0x0202, 0xF202, 0x7246};

// The message goes to the screen through the BIOS, so that no redirection
// (>> PROGNAME.EXE) takes it into a file; DOS is called only to end.
TEST(ProcessorCheck, OlderProcessorsGetTheMessageAndExitCode1) {
    for (Processor p : {Processor::I8086, Processor::I80286})
        for (uint16_t flags : StartFlags) {
            Outcome o = Model(Image, p, flags).Run();
            EXPECT_EQ(o.stoppedAt, 0) << "an instruction the 8086 model does not know, 0x"
                                      << std::hex << +o.stoppedOn << " at " << o.stoppedAt;
            EXPECT_EQ(o.screen, "LOREFIX needs an 80386 or later.\r\n");
            EXPECT_EQ(o.page, 0) << "not the page shown";
            EXPECT_EQ(o.printed, "");
            EXPECT_EQ(o.exitCode, 1);
            EXPECT_EQ(o.dosCalls, 1) << "nothing but the exit";
        }
}

// On an 80386 the check passes, without a DOS call, to the first 32-bit
// instruction of the program (an operand-size prefix, which the model does
// not know).
TEST(ProcessorCheck, An80386GoesOnToTheProgram) {
    for (uint16_t flags : StartFlags) {
        Outcome o = Model(Image, Processor::I80386, flags).Run();
        EXPECT_EQ(o.dosCalls, 0);
        EXPECT_EQ(o.printed, "");
        EXPECT_EQ(o.stoppedOn, 0x66) << "at " << o.stoppedAt;
        EXPECT_GT(o.stoppedAt, 0x100);
        EXPECT_LT(o.stoppedAt, 0x140);
    }
}

// The paragraphs the image says it needs: the number its first check
// compares the block with (mov ax, [2]; mov dx, cs; sub ax, dx; cmp ax, n).
uint16_t Needed() {
    const std::string check("\xA1\x02\x00\x8C\xCA\x29\xD0\x3D", 8);
    EXPECT_EQ(Image.compare(0, check.size(), check), 0) << "the block is not checked first";
    return static_cast<uint16_t>(static_cast<uint8_t>(Image[8]) |
                                 static_cast<uint8_t>(Image[9]) << 8);
}

// The image, its zeroed data and a stack: the image alone, with its program
// segment prefix, and 512 bytes beyond it are less than that.
TEST(MemoryCheck, NeedsMoreThanTheImage) {
    EXPECT_GT(Needed() * 16u, 0x100 + Image.size() + 512);
    EXPECT_LE(Needed(), 0x1000);
}

// A block one paragraph short: on every processor, before anything else,
// the message on the screen, page 0, with the stack inside the block, and
// exit code 8; no other DOS call.
TEST(MemoryCheck, ABlockTooSmallGetsTheMessageAndExitCode8) {
    const uint16_t needed = Needed();
    for (Processor p : {Processor::I8086, Processor::I80286, Processor::I80386})
        for (uint16_t block : {static_cast<uint16_t>(needed - 1), uint16_t{0x120}}) {
            Outcome o = Model(Image, p, 0x0202, block).Run();
            EXPECT_EQ(o.stoppedAt, 0) << "an instruction the 8086 model does not know, 0x"
                                      << std::hex << +o.stoppedOn << " at " << o.stoppedAt;
            EXPECT_EQ(o.screen, "LOREFIX needs more memory.\r\n");
            EXPECT_EQ(o.page, 0);
            EXPECT_EQ(o.printed, "");
            EXPECT_EQ(o.exitCode, 8);
            EXPECT_EQ(o.dosCalls, 1);
            EXPECT_LE(o.stack, block * 16u) << "the stack is past the block";
            EXPECT_GT(o.stack, 0x100 + Image.size());
        }
}

// A block that holds what the image needs goes on to the processor check.
TEST(MemoryCheck, ABlockJustLargeEnoughGoesOn) {
    Outcome old = Model(Image, Processor::I8086, 0x0202, Needed()).Run();
    EXPECT_EQ(old.screen, "LOREFIX needs an 80386 or later.\r\n");
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_LE(old.stack, Needed() * 16u);
    Outcome o = Model(Image, Processor::I80386, 0x0202, Needed()).Run();
    EXPECT_EQ(o.screen, "");
    EXPECT_EQ(o.stoppedOn, 0x66);
}

}  // namespace
