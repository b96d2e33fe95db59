// The console's memory-card library: no card is ever present. Out-parameters
// are never written.
#pragma once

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
int PSXSTUB_CardGetDirEntry(int channel, const char* pattern, void* entries, int* count, int offset, int maximum);
