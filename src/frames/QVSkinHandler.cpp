// The skin handler: its named colours, icon library, scale and metrics, and its start-up step.
#include "QVSkinHandler.h"

#include <algorithm>

#include "CustomControlFrame.h"
#include "Forms.h"
#include "GdiplusTools.h"
#include "VclStartup.h"
#include "ZeltIconFactory.h"

TColor clQVAppWorkSpace = TColor(0xC8C8C8);
TColor clQVBtnFace = TColor(0xEAEAEA);
TColor clQVLightBlue = TColor(0xD5A19C);
TColor clQVDarkBlue = TColor(0x9C5442);
TColor clQVBtnBlue = TColor(0xAA7464);
TColor clQVHighlight = TColor(0x5A0000);
TColor clQVHighlightText = TColor(0xFFFFFF);
TColor clQVWindow = TColor(0xFFFFFF);
TColor clQVWindowText = TColor(0x000000);
TColor clQVInfoBk = TColor(0xC0FFFF);
TColor clQVInfoText = TColor(0x000000);
TColor clQVBtnShadow = TColor(0x808080);
TColor clQVBtnHighlight = TColor(0xEEE5E2);
TColor clQVBtnHot = TColor(0xD3B8AF);
TColor clQVHotLight = TColor(0x93E6FD);
TColor clQVLightGreen = TColor(0xB9FFB9);
TColor clQVLightRed = TColor(0x8080FF);
TColor clQVHintBk = TColor(0xE1FFFF);
TColor clQVHintText = TColor(0x000000);
TColor clQVHighlightFrom = TColor(0xEFDCDA);
TColor clQVHighlightTo = TColor(0xE3C1BE);
TColor clQVHighlightBorder = TColor(0xC3887F);
TColor clQVToolShadowLite = TColor(0xD39F99);
TColor clQVToolShadowDark = TColor(0xB07063);
TColor clQVToolBorderLite = TColor(0xFFFFFF);
TColor clQVToolBorderDark = TColor(0xFBF6F5);
TColor clQVToolButtonLite = TColor(0xFFFFFF);
TColor clQVToolButtonDark = TColor(0xE0BAB6);
TColor clQVItemDivider = TColor(0xD8D8D8);

TSkinHandler *SkinHandler = nullptr;
const QString kIconLibraryResource = QStringLiteral("ZELT_ICON_LIB");

namespace {

const struct {
  const char *Guid;
  const char *Name;
  TColor *Variable;
} kSkinColors[] = {
    {"{7458B0CD-E927-4017-B85A-FD52139CD6BD}", "clQVAppWorkSpace", &clQVAppWorkSpace},
    {"{ED332D62-C38E-4367-9292-6516B8ABCA93}", "clQVBtnFace", &clQVBtnFace},
    {"{B900E491-270B-4EB3-9626-88B5CE246CB9}", "clQVLightBlue", &clQVLightBlue},
    {"{9CE0986B-6466-4EAE-9990-886B13E61A3C}", "clQVDarkBlue", &clQVDarkBlue},
    {"{AB6F2347-E8EC-4A18-B123-AD1F76BC7A54}", "clQVBtnBlue", &clQVBtnBlue},
    {"{A3492845-30CC-477C-8ACC-90D94308175C}", "clQVHighlight", &clQVHighlight},
    {"{F79157D2-8DA2-45E2-8829-770282D1B5AE}", "clQVHighlightText", &clQVHighlightText},
    {"{4F178EDE-4C89-49D1-AEF3-E9DEE6E9CC95}", "clQVWindow", &clQVWindow},
    {"{E9F6E9B4-7869-4053-B100-1F7FD2A96CB3}", "clQVWindowText", &clQVWindowText},
    {"{29A20975-0066-4184-ABE8-5965DE5A9BD7}", "clQVInfoBk", &clQVInfoBk},
    {"{4B1C7E29-0783-43B8-B3AE-FBDCBAE463BE}", "clQVInfoText", &clQVInfoText},
    {"{80355EBA-D983-4B5A-8B1E-4B50DC8CC024}", "clQVBtnShadow", &clQVBtnShadow},
    {"{9389BD9E-BAA7-43A5-BD4F-D65A47D4E833}", "clQVBtnHighlight", &clQVBtnHighlight},
    {"{CB374FB7-0F89-4C02-942B-03A11ADD004B}", "clQVBtnHot", &clQVBtnHot},
    {"{A0D62CBA-A538-4980-B297-E5DEB5E5BC9F}", "clQVHotLight", &clQVHotLight},
    {"{90B68784-1B0D-482D-8FD7-3D9C4F4EE92B}", "clQVLightGreen", &clQVLightGreen},
    {"{0B064A30-38CC-4A5C-ADDE-D76EF8CAF924}", "clQVLightRed", &clQVLightRed},
    {"{F59685A8-2D74-4E62-8449-854DA7F2E57F}", "clQVHintBk", &clQVHintBk},
    {"{A1E2D215-99EB-4CB6-8F3C-986FC78D3E47}", "clQVHintText", &clQVHintText},
    {"{A5B3D668-C8E5-44A5-BE36-32DBED543632}", "clQVHighlightFrom", &clQVHighlightFrom},
    {"{48075837-7D25-4377-B33F-476B38B10703}", "clQVHighlightTo", &clQVHighlightTo},
    {"{F81257C7-52F3-4033-B68D-F3B6528D9AE6}", "clQVHighlightBorder", &clQVHighlightBorder},
    {"{785CCFBE-4E9C-4E7C-89FA-1E086A756AE5}", "clQVToolShadowLite", &clQVToolShadowLite},
    {"{DC277038-D6B9-489D-84AF-B02BAE0F0812}", "clQVToolShadowDark", &clQVToolShadowDark},
    {"{E8F6F03F-03AA-4B4D-97E9-B0FC51A37796}", "clQVToolBorderLite", &clQVToolBorderLite},
    {"{765312D0-4830-4022-B9FF-A2D6940BB387}", "clQVToolBorderDark", &clQVToolBorderDark},
    {"{D343F838-96E2-4DBD-B715-1562A0BF32E6}", "clQVToolButtonLite", &clQVToolButtonLite},
    {"{83E1B576-DCAC-4A4E-942C-B6297477714C}", "clQVToolButtonDark", &clQVToolButtonDark},
    {"{FF3F16D2-87F0-47B2-872F-9AED7996958D}", "clQVItemDivider", &clQVItemDivider},
};

// The global handler lives from the window layer's start-up to its shut-down.
const bool kSkinHandlerStartup = (AddStartupStep(
                                      QStringLiteral("QVSkinHandler"),
                                      [] {
                                        if (!SkinHandler) SkinHandler = new TSkinHandler;
                                      },
                                      [] {
                                        delete SkinHandler;
                                        SkinHandler = nullptr;
                                      }),
                                  true);

}  // namespace

TSkinHandler::TSkinHandler(bool withIconLibrary) {
  GdiplusTools::StartupGdiplus();
  FColors = new TSkinColorList;
  for (const auto &row : kSkinColors)
    FColors->Add(
        new TSkinColor(QUuid::fromString(QLatin1String(row.Guid)), QLatin1String(row.Name), row.Variable));
  if (withIconLibrary) {
    FIconLibrary = new ZeltIconFactory::TZeltIconLibrary;
    LoadIconLibrary();
  }
  SetScreenDPI(Screen ? float(Screen->PixelsPerInch()) : 96.0f);
  if (Application) Application->HintWindowClass = [] { return new TQVHintWindow(nullptr); };
}

TSkinHandler::~TSkinHandler() {
  FCheckedGlyph = FGrayedCheckedGlyph = FUncheckedGlyph = FGrayedUncheckedGlyph = nullptr;
  delete FIconLibrary;
  FIconLibrary = nullptr;
  delete FColors;
  FColors = nullptr;
  GdiplusTools::ShutdownGdiplus();
}

bool TSkinHandler::LoadIconLibrary() {
  if (!FIconLibrary) return false;
  const bool loaded = FIconLibrary->LoadFromResource(0, kIconLibraryResource);
  FCheckedGlyph = FIconLibrary->FindByIndex(kCheckedGlyphIcon);
  FGrayedCheckedGlyph = FIconLibrary->FindByIndex(kGrayedCheckedGlyphIcon);
  FUncheckedGlyph = FIconLibrary->FindByIndex(kUncheckedGlyphIcon);
  FGrayedUncheckedGlyph = FIconLibrary->FindByIndex(kGrayedUncheckedGlyphIcon);
  return loaded;
}

void TSkinHandler::SetScreenDPI(float dpi) {
  FScreenDPI = dpi;
  // Formed in extended precision and stored as float32, so 96 DPI gives exactly 1.0.
  FScale = float((long double)dpi * (1.0L / 96.0L));
  for (int i = 0; i < smMetricCount; ++i) FScaledMetrics[i] = FDesignMetrics[i] * FScale;
}

int TSkinHandler::ScaleValue(int value) const {
  return GenericTools::RoundFloat(float(float(value) * FScale));
}

int ScaleValue(int value) {
  return SkinHandler ? SkinHandler->ScaleValue(value) : value;
}

TSkinColor *TSkinHandler::FindColorByGuid(const QUuid &guid) const {
  for (int i = 0; i < GetColorCount(); ++i)
    if (FColors->GetItem(i)->Guid == guid) return FColors->GetItem(i);
  return nullptr;
}

int TSkinHandler::GetColorCount() const {
  return FColors ? FColors->GetCount() : 0;
}

TSkinColor *TSkinHandler::GetColorItem(int index) const {
  return FColors ? FColors->GetItem(index) : nullptr;
}
