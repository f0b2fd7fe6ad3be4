#include "spik846definitions.h"

// The texts are UTF-8; "\xE2\x80\x93" in a description is the en dash of the chip's own texts.
namespace SpiK846Definitions {

// clang-format off: one definition item per line
const DefinitionText registers[RegisterCount] = {
        {"REG00K846",
         "@register=REG00K846 @addr=0 @purpose=Config;"
         "NOP[9:0]#NOP register (read/write operation ignored);"},
        {"REG01K846",
         "@register=REG01K846 @addr=1 @purpose=Config;"
         "IMOT[3:0]#Current amplitude;"
         "ACTBR#Active break;"
         "IBOOST#Current boost function activation and status;"
         "DIRP#Polarity of DIR pin, which controls direction status, DIRP is 1 inverts the logic "
         "polarity of the DIR pin;"
         "MOTEN#Enables the H-bridges (motor activated);"
         "NXTP#Push button pin, generating next step in position table;"
         "UNUSED;"},
        {"REG02K846",
         "@register=REG02K846 @addr=2 @purpose=Config;"
         "SM[2:0]#Step mode selection;"
         "SLP#Places device in sleep mode with low current consumption (when 1);"
         "OpenHiZ#When bit is set, during Open Coil detection both drivers are deactivated, MOTEN "
         "is 0;"
         "OpenDis#When bit is set, Open Coil detection status is flagged, but drivers control "
         "remain active for both coils,OpenDis bit setting has higher priority than OpenHiZ bit;"
         "OpenDet[7:6]#Open Coil detection time setting bits;"
         "PWMJen#Enable PWM jittering function to spread spectrum of PWM modulation;"
         "UNUSED;"},
        {"REG04K846",
         "@register=REG04K846 @addr=4 @purpose=Config;"
         "MSP[5:0]#Setting or status of translator microstep position;"
         "UNUSED[9:6];"},
        {"REG05K846",
         "@register=REG05K846 @addr=5 @purpose=Status;"
         "UNUSED;"
         "@field=UV   @readonly=1   @descr=Under voltage detection \xE2\x80\x93"
         " action taken according to UVact bit;"
         "@field=TW   @readonly=1   @descr=Thermal warning;"
         "@field=TSD   @readonly=1   @descr=Thermal shutdown;"
         "@field=TAMB   @readonly=1   @descr=Temperature below Tlow level - Iboost function can be "
         "activated;"
         "@field=ELDEF   @readonly=1   @descr=Eletrical defect Short circuit was detected (at "
         "least one of the SHORTij individual bits is set) or Open Coil X or Y was detected;"
         "@field=SPI   @readonly=1   @descr=SPI error, no multiple of 16 rising clock edges "
         "between falling and rising edge of CSB line;"
         "@field=SL   @readonly=1   @descr=Step loss register;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR1;"
         "UNUSED;"},
        {"REG06K846",
         "@register=REG06K846 @addr=6 @purpose=Status;"
         "@field=SHRTXNT   @readonly=1   @descr=Short circuit detected at XN pin towards supply "
         "(Top);"
         "@field=SHRTXPT   @readonly=1   @descr=Short circuit detected at XP pin towards supply "
         "(Top);"
         "@field=SHRTXNB   @readonly=1   @descr=Short circuit detected at XN pin towards ground "
         "(Bottom);"
         "@field=SHRTXPB   @readonly=1   @descr=Short circuit detected at XP pin towards ground "
         "(Bottom);"
         "@field=OPENX   @readonly=1   @descr=Open Coil X detected;"
         "@field=HR   @readonly=1   @descr=Hard reset flag 1 indicates a hard reset has occurred;"
         "UNUSED;"
         "UNUSED;"
         "@field=PAR   @readonly=1   @descr=Parity bit for SR2;"
         "UNUSED;"},
        {"REG07K846",
         "@register=REG07K846 @addr=7 @purpose=Status;"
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
        {"REG08K846",
         "@register=REG08K846 @addr=8 @purpose=Status;"
         "@field=REVID[2:0]  @readonly=1   @descr=Revision ID;"
         "@field=DEVID[7:3]  @readonly=1   @descr=Device ID;"
         "@field=PAR         @readonly=1   @descr=Parity bit for SR4;"
         "UNUSED;"},
        {"InfoRWK846",
         "@register=InfoRWK846;"
         "@field=SPIERR   @readonly=1   @descr=SPI error, no multiple of 16 rising clock edges "
         "between falling and rising edge of CSB line;"
         "@field=TSD   @readonly=1   @descr=Thermal shutdown;"
         "@field=UV   @readonly=1   @descr=Under voltage detection \xE2\x80\x93"
         " action taken according to UVact bit;"
         "@field=ELDEF   @readonly=1   @descr=Eletrical defect Short circuit was detected (at "
         "least one of the SHORTij individual bits is set) or Open Coil X or Y was detected;"
         "@field=TW   @readonly=1   @descr=Thermal warning;"
         "@field=DATA[20:5]   @readonly=1   @descr=Data;"},
};

// clang-format on

const DefinitionText variables[VariableCount] = {
        {"NXTFreqVal", "@variable=NXTFreqVal@value=1000"},
        {"BurstVal", "@variable=BurstVal@value=1@min=1 @max=10000000"},
        {"ERRBext", "@variable=ERRBext"},
        {"NXTPulse", "@variable=NXTPulse"},
};

} // namespace SpiK846Definitions
