object mainForm: TmainForm
  Left = 173
  Top = 93
  Width = 627
  Height = 436
  Caption = 'Zentavo资产管理系统'
  ClientHeight = 390
  ClientWidth = 619
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poDefault
  Visible = True
  PixelsPerInch = 96
  TextHeight = 13
end
