// A UI Automation client, as a Windows screen reader is one: it reads the
// window captioned by its argument through IUIAutomation and reports, one
// tab-separated line each on stdout, what it is asked on stdin and the events
// it hears, so that a test can drive the window with real keys and read what
// a screen reader would learn.
//   uiaclient.exe <caption>
// Requests, one a line:
//   tree          every element below the window: "element", its control type
//                 and its name; then "elements" and their count
//   descriptions  "description", the name and the full description of every
//                 element below the window that has one; then "described"
//   watch         from now on, each focus change ("focus", control type, name)
//                 and each text change ("text", the name of the box)
// The client ends at the end of its input.
#include <windows.h>

#include <initguid.h> // the interfaces' identifiers, defined in this file
#include <uiautomation.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex outputLock; // events arrive on threads of their own

std::string Utf8(const wchar_t* text)
{
    if (!text || !*text) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size - 1));
    return utf8;
}

void Report(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The names that UI Automation's documentation gives the control types.
std::string ControlTypeName(CONTROLTYPEID type)
{
    static const char* const kNames[] = {
        "Button",      "Calendar",    "CheckBox",  "ComboBox",     "Edit",     "Hyperlink",
        "Image",       "ListItem",    "List",      "Menu",         "MenuBar",  "MenuItem",
        "ProgressBar", "RadioButton", "ScrollBar", "Slider",       "Spinner",  "StatusBar",
        "Tab",         "TabItem",     "Text",      "ToolBar",      "ToolTip",  "Tree",
        "TreeItem",    "Custom",      "Group",     "Thumb",        "DataGrid", "DataItem",
        "Document",    "SplitButton", "Window",    "Pane",         "Header",   "HeaderItem",
        "Table",       "TitleBar",    "Separator", "SemanticZoom", "AppBar"};
    const int index = type - UIA_ButtonControlTypeId;
    if (index >= 0 && index < static_cast<int>(std::size(kNames))) {
        return kNames[index];
    }
    return "ControlType" + std::to_string(type);
}

std::string NameOf(IUIAutomationElement* element)
{
    BSTR name = nullptr;
    std::string utf8 = SUCCEEDED(element->get_CurrentName(&name)) ? Utf8(name) : "?";
    SysFreeString(name);
    return utf8;
}

std::string ControlTypeOf(IUIAutomationElement* element)
{
    CONTROLTYPEID type = 0;
    return SUCCEEDED(element->get_CurrentControlType(&type)) ? ControlTypeName(type) : "?";
}

// The full description, as a screen reader reads it on request. (Wine
// implements the plain GetCurrentPropertyValue as a stub.)
std::string DescriptionOf(IUIAutomationElement* element)
{
    VARIANT value;
    VariantInit(&value);
    std::string utf8;
    if (SUCCEEDED(
            element->GetCurrentPropertyValueEx(UIA_FullDescriptionPropertyId, TRUE, &value)) &&
        value.vt == VT_BSTR) {
        utf8 = Utf8(value.bstrVal);
    }
    VariantClear(&value);
    return utf8;
}

// Hears focus changes anywhere and text changes below the window, as a screen
// reader does to follow the user.
class Listener final : public IUIAutomationFocusChangedEventHandler,
                       public IUIAutomationEventHandler {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = InterlockedDecrement(&references);
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IUIAutomationFocusChangedEventHandler) {
            *object = static_cast<IUIAutomationFocusChangedEventHandler*>(this);
        } else if (iid == IID_IUIAutomationEventHandler) {
            *object = static_cast<IUIAutomationEventHandler*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUIAutomationElement* sender) override
    {
        Report("focus\t" + ControlTypeOf(sender) + "\t" + NameOf(sender));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE HandleAutomationEvent(IUIAutomationElement* sender,
                                                    EVENTID event) override
    {
        if (event == UIA_Text_TextChangedEventId) {
            // Wine gives a client no text box's value; its name says which changed.
            Report("text\t" + NameOf(sender));
        }
        return S_OK;
    }

  private:
    LONG references = 1;
};

IUIAutomationElement* FindWindowElement(IUIAutomation* automation, const std::wstring& caption)
{
    HWND window = nullptr;
    // The test starts the client once the window is on screen; Wine may take
    // a moment longer to give it to Windows' window list.
    for (int tries = 0; !window && tries < 100; ++tries) {
        window = FindWindowW(nullptr, caption.c_str());
        if (!window) {
            Sleep(100);
        }
    }
    IUIAutomationElement* element = nullptr;
    if (window && FAILED(automation->ElementFromHandle(window, &element))) {
        element = nullptr;
    }
    return element;
}

// Every element below the window, in the order a screen reader walks them.
std::vector<IUIAutomationElement*> Descendants(IUIAutomation* automation,
                                               IUIAutomationElement* window)
{
    std::vector<IUIAutomationElement*> elements;
    IUIAutomationCondition* all = nullptr;
    IUIAutomationElementArray* found = nullptr;
    if (SUCCEEDED(automation->CreateTrueCondition(&all)) &&
        SUCCEEDED(window->FindAll(TreeScope_Descendants, all, &found))) {
        int count = 0;
        found->get_Length(&count);
        for (int i = 0; i < count; ++i) {
            IUIAutomationElement* element = nullptr;
            if (SUCCEEDED(found->GetElement(i, &element))) {
                elements.push_back(element);
            }
        }
        found->Release();
    }
    if (all) {
        all->Release();
    }
    return elements;
}

void Release(const std::vector<IUIAutomationElement*>& elements)
{
    for (IUIAutomationElement* element : elements) {
        element->Release();
    }
}

void ReportTree(IUIAutomation* automation, IUIAutomationElement* window)
{
    const std::vector<IUIAutomationElement*> elements = Descendants(automation, window);
    for (IUIAutomationElement* element : elements) {
        Report("element\t" + ControlTypeOf(element) + "\t" + NameOf(element));
    }
    Report("elements\t" + std::to_string(elements.size()));
    Release(elements);
}

void Watch(IUIAutomation* automation, IUIAutomationElement* window, Listener* listener)
{
    const bool heard =
        SUCCEEDED(automation->AddFocusChangedEventHandler(nullptr, listener)) &&
        SUCCEEDED(automation->AddAutomationEventHandler(UIA_Text_TextChangedEventId, window,
                                                        TreeScope_Subtree, nullptr, listener));
    Report(heard ? "watching" : "error\tthe event handlers were refused");
}

void ReportDescriptions(IUIAutomation* automation, IUIAutomationElement* window)
{
    const std::vector<IUIAutomationElement*> elements = Descendants(automation, window);
    for (IUIAutomationElement* element : elements) {
        const std::string description = DescriptionOf(element);
        if (!description.empty()) {
            Report("description\t" + NameOf(element) + "\t" + description);
        }
    }
    Report("described");
    Release(elements);
}

int Serve(IUIAutomation* automation, const std::wstring& caption)
{
    IUIAutomationElement* window = FindWindowElement(automation, caption);
    if (!window) {
        Report("error\tno window captioned " + Utf8(caption.c_str()));
        return 1;
    }
    Report("window\t" + ControlTypeOf(window) + "\t" + NameOf(window));
    auto* listener = new Listener;
    for (std::string request; std::getline(std::cin, request);) {
        if (!request.empty() && request.back() == '\r') {
            request.pop_back();
        }
        if (request == "tree") {
            ReportTree(automation, window);
        } else if (request == "watch") {
            Watch(automation, window, listener);
        } else if (request == "descriptions") {
            ReportDescriptions(automation, window);
        } else {
            Report("error\tno request " + request);
        }
    }
    automation->RemoveAllEventHandlers();
    listener->Release();
    window->Release();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: uiaclient.exe <caption>\n", stderr);
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY); // lines end in LF alone, as the test reads them
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return 1;
    }
    IUIAutomation* automation = nullptr;
    int status = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUIAutomation, reinterpret_cast<void**>(&automation)))) {
        status = Serve(automation, argv[1]);
        automation->Release();
    } else {
        Report("error\tno IUIAutomation");
    }
    CoUninitialize();
    return status;
}
