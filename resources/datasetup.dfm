object setupForm: TsetupForm
  Left = 245
  Top = 142
  Width = 544
  Height = 375
  Caption = '基本数据设置'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
end
