// The console's events, critical sections and memory-card BIOS calls. No event
// is ever signalled, so card operations never report completion.
#pragma once

struct DIRENTRY; // a card directory entry; never filled in here

int EnableEvent(long event);
int OpenEvent(unsigned long descriptor, long spec, long mode, long (*function)());
int TestEvent(long event);
int CloseEvent(long event);
int EnterCriticalSection();
void ExitCriticalSection();
void InitCARD(long value);
int StartCARD();
void _bu_init();
int _card_info(long channel);
int _card_load(long channel);
int _card_clear(long channel);
// Behave as if an entry were found: the entry is returned, not filled in.
DIRENTRY* firstfile(const char* name, DIRENTRY* entry);
DIRENTRY* nextfile(DIRENTRY* entry);
int erase(const char* name);
int format(const char* device);
