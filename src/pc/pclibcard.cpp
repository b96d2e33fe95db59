#include "pc/pclibcard.h"

void PSXSTUB_CardInit(int) {}
void PSXSTUB_CardEnd() {}
void PSXSTUB_CardStart() {}
void PSXSTUB_CardStop() {}
int PSXSTUB_CardExist(int) { return 0; }
int PSXSTUB_CardAccept(int) { return 0; }
int PSXSTUB_CardReadFile(int, const char*, void*, int, int) { return 0; }
int PSXSTUB_CardWriteFile(int, const char*, const void*, int, int) { return 0; }
int PSXSTUB_CardCreateFile(int, const char*, int) { return 0; }
int PSXSTUB_CardDeleteFile(int, const char*) { return 0; }
int PSXSTUB_CardFormat(int) { return 0; }
int PSXSTUB_CardUnformat(int) { return 0; }
int PSXSTUB_CardSync(int, long*, long*) { return 0; }
int PSXSTUB_CardGetDirEntry(int, const char*, void*, int*, int, int) { return 0; }
