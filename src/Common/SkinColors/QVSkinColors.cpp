// The named skin colours and their list.
#include "SkinColors/QVSkinColors.h"

TColor clQVAppWorkSpace = 0xC8C8C8;
TColor clQVBtnFace = 0xEAEAEA;
TColor clQVLightBlue = 0xD5A19C;
TColor clQVDarkBlue = 0x9C5442;
TColor clQVBtnBlue = 0xAA7464;
TColor clQVHighlight = 0x5A0000;
TColor clQVHighlightText = 0xFFFFFF;
TColor clQVWindow = 0xFFFFFF;
TColor clQVWindowText = 0x000000;
TColor clQVInfoBk = 0xC0FFFF;
TColor clQVInfoText = 0x000000;
TColor clQVBtnShadow = 0x808080;
TColor clQVBtnHighlight = 0xEEE5E2;
TColor clQVBtnHot = 0xD3B8AF;
TColor clQVHotLight = 0x93E6FD;
TColor clQVLightGreen = 0xB9FFB9;
TColor clQVLightRed = 0x8080FF;
TColor clQVHintBk = 0xE1FFFF;
TColor clQVHintText = 0x000000;
TColor clQVHighlightFrom = 0xEFDCDA;
TColor clQVHighlightTo = 0xE3C1BE;
TColor clQVHighlightBorder = 0xC3887F;
TColor clQVToolShadowLite = 0xD39F99;
TColor clQVToolShadowDark = 0xB07063;
TColor clQVToolBorderLite = 0xFFFFFF;
TColor clQVToolBorderDark = 0xFBF6F5;
TColor clQVToolButtonLite = 0xFFFFFF;
TColor clQVToolButtonDark = 0xE0BAB6;
TColor clQVItemDivider = 0xD8D8D8;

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

}  // namespace

const TSkinColorList &SkinColors() {
  static const TSkinColorList *const colors = [] {
    auto *list = new TSkinColorList;
    for (const auto &row : kSkinColors)
      list->Add(
          new TSkinColor(QUuid::fromString(QLatin1String(row.Guid)), QLatin1String(row.Name), row.Variable));
    return list;
  }();
  return *colors;
}

TSkinColor *FindSkinColor(const QUuid &guid) {
  const TSkinColorList &colors = SkinColors();
  for (int i = 0; i < colors.GetCount(); ++i)
    if (colors.GetItem(i)->Guid == guid) return colors.GetItem(i);
  return nullptr;
}
