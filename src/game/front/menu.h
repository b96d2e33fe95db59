// Menu widgets of the front-end screens: the wrapped text menu that a screen
// runs in its own loop.
#pragma once

class BasicMenu {
public:
    virtual ~BasicMenu() = default;
    virtual void draw() {}
};

// A menu with its selection; done once the player has chosen or backed out.
class MenuWrapper {
public:
    virtual ~MenuWrapper();
    virtual void update() {}
    virtual bool isDone() { return false; }
    virtual int getSelection() { return selection; }

    BasicMenu* menu = nullptr;
    int selection = -1;
};

// A menu of texts with their ids, printed in a font of the data folder.
class TextMenuWrapper : public MenuWrapper {
public:
    TextMenuWrapper(char** texts, int* ids, int count, char* fontName, bool scrolling);
    ~TextMenuWrapper() override;
    bool isDone() override;
    int getSelection() override;
};
