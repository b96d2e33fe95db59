// The console's memory-card library. The program's own layer is empty: no card
// is ever present, no command completes and out-parameters are never written.
// Every call goes through one seam that a test can fill with a card of its own.
#pragma once

#include <cstdint>

// One directory entry of a card: fixed-width fields.
struct DIRENTRY {
    char name[20];
    int32_t attr;
    int32_t size; // bytes, a whole number of 8192-byte blocks
    int32_t next;
    int32_t head;
    char system[4];
};
static_assert(sizeof(DIRENTRY) == 40);

// Command codes a completed command reports through PSXSTUB_CardSync.
constexpr long kCardCommandExist = 1;
constexpr long kCardCommandAccept = 2;
constexpr long kCardCommandRead = 3;
constexpr long kCardCommandWrite = 4;

// The seam: every call of the card layer. The defaults are the empty layer.
class CardLayer {
public:
    virtual ~CardLayer() = default;
    virtual void init(int) {}
    virtual void end() {}
    virtual void start() {}
    virtual void stop() {}
    virtual int exist(int) { return 0; }
    virtual int accept(int) { return 0; }
    virtual int readFile(int, const char*, void*, int, int) { return 0; }
    virtual int writeFile(int, const char*, const void*, int, int) { return 0; }
    virtual int createFile(int, const char*, int) { return 0; }
    virtual int deleteFile(int, const char*) { return 0; }
    virtual int format(int) { return 0; }
    virtual int unformat(int) { return 0; }
    // 1 a command completed (its code and result written), 0 one is pending,
    // -1 none is pending. Mode 0 waits, mode 1 polls.
    virtual int sync(int, long*, long*) { return 0; }
    virtual int getDirEntry(int, const char*, DIRENTRY*, int*, int, int) { return 0; }
};

// Installs a card layer (null: the empty one). The caller keeps ownership.
void PSXSTUB_SetCardLayer(CardLayer* layer);

void PSXSTUB_CardInit(int value);
void PSXSTUB_CardEnd();
void PSXSTUB_CardStart();
void PSXSTUB_CardStop();
int PSXSTUB_CardExist(int channel);
int PSXSTUB_CardAccept(int channel);
int PSXSTUB_CardReadFile(int channel, const char* name, void* buffer, int offset, int bytes);
int PSXSTUB_CardWriteFile(int channel, const char* name, const void* buffer, int offset, int bytes);
int PSXSTUB_CardCreateFile(int channel, const char* name, int blocks);
int PSXSTUB_CardDeleteFile(int channel, const char* name);
int PSXSTUB_CardFormat(int channel);
int PSXSTUB_CardUnformat(int channel);
int PSXSTUB_CardSync(int mode, long* command, long* result);
int PSXSTUB_CardGetDirEntry(int channel, const char* pattern, DIRENTRY* entries, int* count, int offset, int maximum);
