/*
 * Forwards each card call unchanged to the CardLayer that the seam points at, and returns its
 * answer as it is. The seam starts at an empty layer, so calls work before anything is installed,
 * and a null install or a reset leads back there. An installed layer is only borrowed and its
 * pointer is kept between calls, so it must be replaced before it is destroyed.
 */
#include "pc/pclibcard.h"

#include "platform/reset.h"

namespace {
CardLayer gEmpty;
struct CardSeam {
    // Never null, so the forwarding functions call through it without a test.
    CardLayer* layer = &gEmpty;
};
CardSeam gSeam;
// Puts back the pointer alone; the installed layer is not stopped, ended or deleted.
void ResetSeam() { gSeam = {}; }
} // namespace
CORVEL_RESET("pclibcard", 160, ResetSeam)

void PSXSTUB_SetCardLayer(CardLayer* layer) { gSeam.layer = layer != nullptr ? layer : &gEmpty; }

void PSXSTUB_CardInit(int value) { gSeam.layer->init(value); }
void PSXSTUB_CardEnd() { gSeam.layer->end(); }
void PSXSTUB_CardStart() { gSeam.layer->start(); }
void PSXSTUB_CardStop() { gSeam.layer->stop(); }
int PSXSTUB_CardExist(int channel) { return gSeam.layer->exist(channel); }
int PSXSTUB_CardAccept(int channel) { return gSeam.layer->accept(channel); }
int PSXSTUB_CardReadFile(int channel, const char* name, void* buffer, int offset, int bytes)
{
    return gSeam.layer->readFile(channel, name, buffer, offset, bytes);
}
int PSXSTUB_CardWriteFile(int channel, const char* name, const void* buffer, int offset, int bytes)
{
    return gSeam.layer->writeFile(channel, name, buffer, offset, bytes);
}
int PSXSTUB_CardCreateFile(int channel, const char* name, int blocks)
{
    return gSeam.layer->createFile(channel, name, blocks);
}
int PSXSTUB_CardDeleteFile(int channel, const char* name) { return gSeam.layer->deleteFile(channel, name); }
int PSXSTUB_CardFormat(int channel) { return gSeam.layer->format(channel); }
int PSXSTUB_CardUnformat(int channel) { return gSeam.layer->unformat(channel); }
int PSXSTUB_CardSync(int mode, long* command, long* result) { return gSeam.layer->sync(mode, command, result); }
int PSXSTUB_CardGetDirEntry(int channel, const char* pattern, DIRENTRY* entries, int* count, int offset, int maximum)
{
    return gSeam.layer->getDirEntry(channel, pattern, entries, count, offset, maximum);
}
