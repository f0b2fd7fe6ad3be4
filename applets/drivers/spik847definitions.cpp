#include "spik847definitions.h"

// The texts are UTF-8; "\xE2\x80\x93" in a description is the en dash of the chip's own texts.
namespace SpiK847Definitions {

// clang-format off: one definition item per line
const DefinitionText registers[RegisterCount] = {
        {"REG00K847",
         "@register=REG00K847 @addr=0 @purpose=Config;"
         "NOP[9:0]#NOP register (read/write operation ignored);"},
        {"REG01K847",
         "@register=REG01K847 @addr=1 @purpose=Config;"
         "IMOT[3:0]#Current amplitude;"
         "ACTBR#Active break;"
         "IBOOST#Current boost function activation and status;"
         "DIRP#Polarity of DIR pin, which controls direction status, DIRP is 1 inverts the logic "
         "polarity of the DIR pin;"
         "MOTEN#Enables the H-bridges (motor activated);"
         "NXTP#Push button pin, generating next step in position table;"
         "NXTfilter#Filters out pulses coming from the NXT pin when the motor (H-bridge) is "
         "disabled;"},
        {"REG02K847",
         "@register=REG02K847 @addr=2 @purpose=Config;"
         "SM[2:0]#Step mode selection;"
         "SLP#Places device in sleep mode with low current consumption (when 1);"
         "OpenHiZ#When bit is set, during Open Coil detection both drivers are deactivated, MOTEN "
         "is 0;"
         "OpenDis#When bit is set, Open Coil detection status is flagged, but drivers control "
         "remain active for both coils,OpenDis bit setting has higher priority than OpenHiZ bit;"
         "OpenDet[7:6]#Open Coil detection time setting bits;"
         "PWMJen#Enable PWM jittering function to spread spectrum of PWM modulation;"
         "UNUSED;"},
        {"REG03K847",
         "@register=REG03K847 @addr=3 @purpose=Config;"
         "StThr[3:0]#Threshold level for stall detection, when 0, stall detection is disabled;"
         "BemfGain#Gain of BEMF measurement channel is 0 gain 0.5, 1 gain 0.25;"
         "EnhBemfEn#Enhanced BEMF measurement functionality is activated when bit is set;"
         "BemfIntEn#BEMF result interrupt enable;"
         "UVtime[8:7]#Under voltage filter (debounce) time;"
         "UVACT#When 0 H bridge left open upon under voltage detection, when 1 H bridge motor "
         "brake (shorted to GND), when undervoltage is detected;"},
        {"REG04K847",
         "@register=REG04K847 @addr=4 @purpose=Config;"
         "MSP[5:0]#Setting or status of translator microstep position;"
         "UNUSED[9:6];"},
        {"REG0BK847",
         "@register=REG0BK847 @addr=11 @purpose=Config;"
         "StTo[7:0]#Stall time out. Max difference between two successive full step next pulse "
         "periods(time-out), after this time the BEMF sample is taken to verify stall;"
         "EMC[9:8]#Voltage slope defining bits for motor driver switching;"},
        {"REG0CK847",
         "@register=REG0CK847 @addr=12 @purpose=Config;"
         "SpThr[7:0]#Speed threshold register, BEMF measurement and stall detection is activated "
         "when Speed register value is less than or equal to SpThr value;"
         "UNUSED[9:8];"},
        {"REG05K847",
         "@register=REG05K847 @addr=5 @purpose=Status;"
         "@field=Stall   @readonly=1   @descr=Stall detected by the internal algorithm;"
         "@field=UV   @readonly=1   @descr=Under voltage detection \xE2\x80\x93"
         " action taken according to UVact bit;"
         "@field=TW   @readonly=1   @descr=Thermal warning;"
         "@field=UVW   @readonly=1   @descr=Under-voltage warning \xE2\x80\x93"
         " UV threshold hit;"
         "@field=TAMB   @readonly=1   @descr=Temperature below Tlow level - Iboost function can be "
         "activated;"
         "@field=ELDEF   @readonly=1   @descr=Eletrical defect Short circuit was detected (at "
         "least one of the SHORTij individual bits is set) or Open Coil X or Y was detected;"
         "@field=HR   @readonly=1   @descr=Hard reset flag 1 indicates a hard reset has occurred;"
         "@field=SL   @readonly=1   @descr=Step loss register;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR1;"
         "UNUSED;"},
        {"REG06K847",
         "@register=REG06K847 @addr=6 @purpose=Status;"
         "@field=SHRTXNT   @readonly=1   @descr=Short circuit detected at XN pin towards supply "
         "(Top);"
         "@field=SHRTXPT   @readonly=1   @descr=Short circuit detected at XP pin towards supply "
         "(Top);"
         "@field=SHRTXNB   @readonly=1   @descr=Short circuit detected at XN pin towards ground "
         "(Bottom);"
         "@field=SHRTXPB   @readonly=1   @descr=Short circuit detected at XP pin towards ground "
         "(Bottom);"
         "@field=OPENX   @readonly=1   @descr=Open Coil X detected;"
         "@field=TSD   @readonly=1   @descr=Thermal shutdown;"
         "@field=SPI   @readonly=1   @descr=SPI error, no multiple of 16 rising clock edges "
         "between falling and rising edge of CSB line;"
         "UNUSED;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR2;"
         "UNUSED;"},
        {"REG07K847",
         "@register=REG07K847 @addr=7 @purpose=Status;"
         "@field=SHRTYNT   @readonly=1   @descr=Short circuit detected at YN pin towards supply "
         "(Top);"
         "@field=SHRTYPT   @readonly=1   @descr=Short circuit detected at YP pin towards supply "
         "(Top);"
         "@field=SHRTYNB   @readonly=1   @descr=Short circuit detected at YN pin towards ground "
         "(Bottom);"
         "@field=SHRTYPB   @readonly=1   @descr=Short circuit detected at YP pin towards ground "
         "(Bottom);"
         "@field=OPENY   @readonly=1   @descr=Open Coil Y detected;"
         "@field=DIRpin   @readonly=1   @descr=Read out of DIR pin logic status;"
         "@field=NXTpin   @readonly=1   @descr=Read out of NXT pin logic status;"
         "UNUSED;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR3;"
         "UNUSED;"},
        {"REG08K847",
         "@register=REG08K847 @addr=8 @purpose=Status;"
         "@field=REVID[2:0]   @readonly=1   @descr=Revision ID;"
         "@field=DEVID[7:3]   @readonly=1   @descr=Device ID;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR4;"
         "UNUSED;"},
        {"REG09K847",
         "@register=REG09K847 @addr=9 @purpose=Status;"
         "@field=Bemf[4:0]   @readonly=1   @descr=BEMF value measured during zero crossing;"
         "@field=Bemfs   @readonly=1   @descr=BEMF measured voltage has expected polarity (Yes is "
         "0, No is 1);"
         "@field=BemfCoil   @readonly=1   @descr=Last BEMF measurement was done on coil, 0 is X, 1 "
         "is Y;"
         "@field=BemfRes   @readonly=1   @descr=BEMF result ready at <Bemf> register;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR5;"
         "UNUSED;"},
        {"REG0AK847",
         "@register=REG0AK847 @addr=10 @purpose=Status;"
         "@field=Sp[7:0]   @readonly=1   @descr=Speed register;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR6;"
         "UNUSED;"},
        {"InfoRWK847",
         "@register=InfoRWK847;"
         "@field=SPIERR   @readonly=1   @descr=SPI error, no multiple of 16 rising clock edges "
         "between falling and rising edge of CSB line;"
         "@field=TSD   @readonly=1   @descr=Thermal shutdown;"
         "@field=UV   @readonly=1   @descr=Under voltage detection \xE2\x80\x93"
         " action taken according to UVact bit;"
         "@field=ELDEF   @readonly=1   @descr=Eletrical defect Short circuit was detected (at "
         "least one of the SHORTij individual bits is set) or Open Coil X or Y was detected;"
         "@field=TW   @readonly=1   @descr=Thermal warning;"
         "@field=BemfRes   @readonly=1   @descr=BEMF result ready at <Bemf> register;"
         "@field=DATA[21:6]   @readonly=1   @descr=Data;"},
};

// clang-format on

const DefinitionText variables[VariableCount] = {
        {"NXTFreqVal", "@variable=NXTFreqVal@value=1000"},
        {"BurstVal", "@variable=BurstVal@value=1@min=1 @max=10000000"},
        {"ERRBext", "@variable=ERRBext"},
        {"NXTPulse", "@variable=NXTPulse"},
};

} // namespace SpiK847Definitions
