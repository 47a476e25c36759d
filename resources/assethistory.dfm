object historyForm: ThistoryForm
  Left = 197
  Top = 107
  Width = 544
  Height = 375
  Caption = '维护记录'
  ClientHeight = 348
  ClientWidth = 536
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object DBGrid1: TDBGrid
    Left = 0
    Top = 0
    Width = 536
    Height = 307
    Align = alClient
    DataSource = DataSource1
    TabOrder = 0
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -11
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Style = []
  end
  object Panel1: TPanel
    Left = 0
    Top = 307
    Width = 536
    Height = 41
    Align = alBottom
    Caption = ''
    TabOrder = 1
    object DBNavigator1: TDBNavigator
      Left = 104
      Top = 8
      Width = 240
      Height = 25
      DataSource = DataSource1
      TabOrder = 0
    end
  end
  object Table1: TTable
    Active = True
    DatabaseName = 'asset'
    TableName = 'assethistory.dbf'
    object Table1ASSETNO: TStringField
      DisplayLabel = '资产号'
      DisplayWidth = 12
      FieldName = 'ASSETNO'
      Size = 10
    end
    object Table1CHANGE: TStringField
      DisplayLabel = '维护内容'
      DisplayWidth = 109
      FieldName = 'CHANGE'
      Size = 60
    end
    object Table1CDATE: TDateField
      DisplayLabel = '日期'
      DisplayWidth = 66
      FieldName = 'CDATE'
      EditMask = '!99/99/00;1;_'
    end
  end
  object DataSource1: TDataSource
    DataSet = Table1
  end
  object Table2: TTable
    Active = True
    DatabaseName = 'asset'
    TableName = 'param.dbf'
  end
end
