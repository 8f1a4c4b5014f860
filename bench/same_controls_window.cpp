// The second peer for start-up and memory: the least wx program that shows the
// kinds and number of controls Ziventa's window has (16 labels, Chinese
// captions among them, two group boxes, an edit box, a button, two links and
// an HTML box), in the desktop's default font. It is the floor for a window
// like ours, where the minimal window is the toolkit's. UTF-8 literals.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class SameControlsApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal window", wxDefaultPosition, wxSize(308, 420));
        auto* panel = new wxPanel(frame);
        new wxStaticBox(panel, wxID_ANY, wxString::FromUTF8("请输入要查询的QQ号码"), {8, 8}, {288, 56});
        new wxStaticBox(panel, wxID_ANY, wxString::FromUTF8("空间资料"), {8, 72}, {288, 256});
        new wxStaticText(panel, wxID_ANY, wxString::FromUTF8("QQ号码："), {32, 27}, {48, 24});
        new wxTextCtrl(panel, wxID_ANY, "", {83, 29}, {88, 20});
        new wxButton(panel, wxID_ANY, wxString::FromUTF8("开始查询"), {184, 25}, {96, 24});
        const char* captions[] = {"QQ空间地址：", "QQ空间历史浏览量：", "QQ空间今日访问量：",
                                  "花藤阳光值：", "花藤爱心值：",       "花藤雨露值：", "花藤等级："};
        for (int row = 0; row < 7; ++row) {
            new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(captions[row]), {16, 96 + 32 * row}, {104, 24});
            if (row > 0) new wxStaticText(panel, wxID_ANY, "", {128, 96 + 32 * row}, {80, 24});
        }
        new wxGenericHyperlinkCtrl(panel, wxID_ANY, " ", " ", {84, 96}, {208, 24});
        new wxStaticText(panel, wxID_ANY, wxString::FromUTF8("注：有些QQ可能需要点击两次才可以显示出来资料"), {8, 336},
                         {288, 24});
        new wxStaticText(panel, wxID_ANY, "by", {225, 368}, {26, 24});
        new wxGenericHyperlinkCtrl(panel, wxID_ANY, "Ziventa", "https://ziventa.example/", {244, 368}, {47, 24});
        new wxHtmlWindow(panel, wxID_ANY, {464, 304}, {240, 256});
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(SameControlsApp);
