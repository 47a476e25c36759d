object setupForm: TsetupForm
  Left = 245
  Top = 142
  Width = 544
  Height = 375
  Caption = '基本数据设置'
  ClientHeight = 348
  ClientWidth = 536
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 536
    Height = 348
    ActivePage = TabSheet3
    Align = alClient
    TabOrder = 0
    object TabSheet1: TTabSheet
      Caption = '资产类型'
      object DBGrid1: TDBGrid
        Left = 104
        Top = 64
        Width = 257
        Height = 120
        DataSource = DataSource1
        TabOrder = 0
        TitleFont.Charset = DEFAULT_CHARSET
        TitleFont.Color = clWindowText
        TitleFont.Height = -11
        TitleFont.Name = 'MS Sans Serif'
        TitleFont.Style = []
      end
      object DBNavigator1: TDBNavigator
        Left = 112
        Top = 224
        Width = 240
        Height = 25
        DataSource = DataSource1
        TabOrder = 1
      end
    end
    object TabSheet2: TTabSheet
      Caption = '部门'
      object DBGrid2: TDBGrid
        Left = 104
        Top = 64
        Width = 249
        Height = 112
        DataSource = DataSource2
        TabOrder = 0
        TitleFont.Charset = DEFAULT_CHARSET
        TitleFont.Color = clWindowText
        TitleFont.Height = -11
        TitleFont.Name = 'MS Sans Serif'
        TitleFont.Style = []
      end
      object DBNavigator2: TDBNavigator
        Left = 112
        Top = 208
        Width = 240
        Height = 25
        DataSource = DataSource2
        TabOrder = 1
      end
    end
    object TabSheet3: TTabSheet
      Caption = '员工'
      object DBGrid3: TDBGrid
        Left = 40
        Top = 64
        Width = 449
        Height = 168
        DataSource = DataSource3
        TabOrder = 0
        TitleFont.Charset = DEFAULT_CHARSET
        TitleFont.Color = clWindowText
        TitleFont.Height = -11
        TitleFont.Name = 'MS Sans Serif'
        TitleFont.Style = []
      end
      object DBNavigator3: TDBNavigator
        Left = 112
        Top = 256
        Width = 240
        Height = 25
        DataSource = DataSource3
        TabOrder = 1
      end
    end
    object TabSheet4: TTabSheet
      Caption = '供应商'
      object DBGrid4: TDBGrid
        Left = 16
        Top = 40
        Width = 465
        Height = 185
        DataSource = DataSource4
        TabOrder = 0
        TitleFont.Charset = DEFAULT_CHARSET
        TitleFont.Color = clWindowText
        TitleFont.Height = -11
        TitleFont.Name = 'MS Sans Serif'
        TitleFont.Style = []
      end
      object DBNavigator4: TDBNavigator
        Left = 104
        Top = 256
        Width = 240
        Height = 25
        DataSource = DataSource4
        TabOrder = 1
      end
    end
    object TabSheet5: TTabSheet
      Caption = '状态'
      object DBGrid5: TDBGrid
        Left = 128
        Top = 80
        Width = 249
        Height = 120
        DataSource = DataSource5
        TabOrder = 0
        TitleFont.Charset = DEFAULT_CHARSET
        TitleFont.Color = clWindowText
        TitleFont.Height = -11
        TitleFont.Name = 'MS Sans Serif'
        TitleFont.Style = []
      end
      object DBNavigator5: TDBNavigator
        Left = 136
        Top = 240
        Width = 240
        Height = 25
        DataSource = DataSource5
        TabOrder = 1
      end
    end
  end
  object Tabletype: TTable
    Active = True
    DatabaseName = 'asset'
    TableName = 'assettype.DBF'
    object TabletypeTYPE: TStringField
      DisplayLabel = '资产类型'
      FieldName = 'TYPE'
      Size = 10
    end
  end
  object DataSource1: TDataSource
    DataSet = Tabletype
  end
  object Tabledepart: TTable
    Active = True
    DatabaseName = 'asset'
    TableName = 'depart.dbf'
    object TabledepartDEPARTNO: TStringField
      DisplayLabel = '部门'
      FieldName = 'DEPARTNO'
      Size = 10
    end
  end
  object DataSource2: TDataSource
    DataSet = Tabledepart
  end
  object Tableemp: TTable
    Active = True
    DatabaseName = 'asset'
    TableName = 'employee.dbf'
    object TableempEMPNO: TStringField
      DisplayLabel = '员工号'
      FieldName = 'EMPNO'
      Size = 10
    end
    object TableempNAME: TStringField
      DisplayLabel = '姓名'
      FieldName = 'NAME'
      Size = 10
    end
    object Tableempdepart: TStringField
      DisplayLabel = '部门'
      FieldKind = fkLookup
      FieldName = 'depart'
      LookupDataSet = Tabledepart
      LookupKeyFields = 'DEPARTNO'
      LookupResultField = 'DEPARTNO'
      KeyFields = 'DEPARTNO'
      Size = 8
      Lookup = True
    end
    object TableempDEPARTNO: TStringField
      FieldName = 'DEPARTNO'
      Visible = False
      Size = 10
    end
    object TableempINDATE: TDateField
      DisplayLabel = '加入日期'
      FieldName = 'INDATE'
    end
    object TableempSTATE: TStringField
      DisplayLabel = '在职状况'
      FieldName = 'STATE'
      Size = 8
    end
    object TableempBIRTHDAY: TDateField
      DisplayLabel = '生日'
      FieldName = 'BIRTHDAY'
      EditMask = '!99/99/00;1;_'
    end
    object TableempID: TStringField
      DisplayLabel = '身份证号'
      FieldName = 'ID'
      Size = 18
    end
    object TableempTEL: TStringField
      DisplayLabel = '电话'
      FieldName = 'TEL'
      Size = 30
    end
    object TableempADDRESS: TStringField
      DisplayLabel = '地址'
      FieldName = 'ADDRESS'
      Size = 30
    end
  end
  object DataSource3: TDataSource
    DataSet = Tableemp
  end
  object Tablevendor: TTable
    Active = True
    DatabaseName = 'asset'
    TableName = 'VENDOR.dbf'
    object TablevendorVENDORNO: TStringField
      DisplayLabel = '供应商号'
      FieldName = 'VENDORNO'
      Size = 8
    end
    object TablevendorNAME: TStringField
      DisplayLabel = '名字'
      FieldName = 'NAME'
    end
    object TablevendorTEL: TStringField
      DisplayLabel = '电话'
      FieldName = 'TEL'
    end
    object TablevendorFAX: TStringField
      DisplayLabel = '传真'
      FieldName = 'FAX'
    end
    object TablevendorEMAIL: TStringField
      DisplayLabel = '电子邮件'
      FieldName = 'EMAIL'
      Size = 30
    end
    object TablevendorCONTACT: TStringField
      DisplayLabel = '联系人'
      FieldName = 'CONTACT'
      Size = 10
    end
    object TablevendorADDRESS: TStringField
      DisplayLabel = '地址'
      FieldName = 'ADDRESS'
      Size = 30
    end
  end
  object DataSource4: TDataSource
    DataSet = Tablevendor
  end
  object Tablestate: TTable
    Active = True
    DatabaseName = 'asset'
    TableName = 'state.dbf'
  end
  object DataSource5: TDataSource
    DataSet = Tablestate
  end
end
