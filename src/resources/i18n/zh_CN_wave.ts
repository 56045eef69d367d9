<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>WaveMainWidget</name>
    <message>
        <source>Wave</source>
        <translation>波形</translation>
    </message>
</context>
<context>
    <name>WaveSettings</name>
    <message>
        <source>Wave Settings</source>
        <translation>波形设置</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>形式</translation>
    </message>
    <message>
        <source>Screen Split</source>
        <translation>分屏</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>单屏</translation>
    </message>
    <message>
        <source>Dual</source>
        <translation>双屏</translation>
    </message>
    <message>
        <source>Time/Div</source>
        <translation>时基</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>触发</translation>
    </message>
    <message>
        <source>    Mode</source>
        <translation>    模式</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>常规</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>    Slope</source>
        <translation>    斜率</translation>
    </message>
    <message>
        <source>    Trigger Source</source>
        <translation>    触发源</translation>
    </message>
    <message>
        <source>    Level</source>
        <translation>    电平</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>   Wave Label</source>
        <translation>   波形标签</translation>
    </message>
    <message>
        <source>    Scale Value</source>
        <translation>    刻度值</translation>
    </message>
    <message>
        <source>    Wave Style</source>
        <translation>    波形样式</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>线</translation>
    </message>
    <message>
        <source>Dot</source>
        <translation>点</translation>
    </message>
    <message>
        <source>    Graticule</source>
        <translation>    刻度线</translation>
    </message>
    <message>
        <source>Gird</source>
        <translation>网格</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>刻度</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Wave Mapping</source>
        <translation>波形映射</translation>
    </message>
    <message>
        <source>Define</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>    U1</source>
        <translation>    U1</translation>
    </message>
    <message>
        <source>    I1</source>
        <translation>    I1</translation>
    </message>
    <message>
        <source>    U2</source>
        <translation>    U2</translation>
    </message>
    <message>
        <source>    I2</source>
        <translation>    I2</translation>
    </message>
    <message>
        <source>    U3</source>
        <translation>    U3</translation>
    </message>
    <message>
        <source>    I3</source>
        <translation>    I3</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>项目</translation>
    </message>
    <message>
        <source>All ON</source>
        <translation>全部打开</translation>
    </message>
    <message>
        <source>All OFF</source>
        <translation>全部关闭</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Cursor</source>
        <translation>光标</translation>
    </message>
    <message>
        <source>C1+Wave</source>
        <translation>C1+波形</translation>
    </message>
    <message>
        <source>C1+Position</source>
        <translation>C1+位置</translation>
    </message>
    <message>
        <source>C2xWave</source>
        <translation>C2x波形</translation>
    </message>
    <message>
        <source>C2xPosition</source>
        <translation>C2x位置</translation>
    </message>
    <message>
        <source>Linkage</source>
        <translation>联动</translation>
    </message>
</context>
</TS>
